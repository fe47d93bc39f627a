#pragma once

#include "kernel/soundState.h"
#include "record/dumpSettings.h"
#include "record/soundFile.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

class machineBody;

// The sound a dump records beyond the plugin's program, as dumpSettings names it: a preset
// file's sound and parameter values. The dump's own process and every worker give it to the
// plugin the same way: the whole of it when recording starts, a program's sound and the values
// again after every program change, so that each program recorded is the one the user shaped.
class soundChoice {
public:
    soundChoice() = default;
    // The values of settings, without its preset file (see readFile).
    explicit soundChoice(const dumpSettings& settings);

    // Reads the preset file at path; empty when it could be read, else the sentence that says
    // why not ("Cannot read the sound file "P": REASON.").
    std::string readFile(const std::string& path);
    // The sound settings name (their preset file and values), given to machine's plugin as
    // recording starts: applyAtStart after readFile. Empty when the plugin took it, else why not.
    std::string give(const dumpSettings& settings, machineBody& machine);
    void setValue(const parameterValue& value) { values.push_back(value); }
    bool empty() const { return !sound && values.empty(); }

    // When recording starts: a bank's sound whole, or a program's to the current program, then
    // the values. Empty when the plugin took it, else why not.
    std::string applyAtStart(machineBody& machine) const;
    // After a program change: a program's sound, then the values.
    std::string applyAfterProgramChange(machineBody& machine) const;

private:
    std::string applyValues(machineBody& machine) const;

    std::optional<soundState> sound;
    std::vector<parameterValue> values;
};

} // namespace kelvanorix
