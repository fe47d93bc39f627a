#pragma once

#include "check/checkTakes.h"
#include "record/dumpObserver.h"
#include "record/dumpSettings.h"

#include <filesystem>
#include <string>

namespace kelvanorix {

class machineHost;
class spareWorkers;

// The plugin's takes, recorded by the dump engine as a dump records them (the plugin loaded
// already in slot 0 of host, in this process or in the workers spares keeps): WAV files of float
// samples in a folder of its own, read back and removed. The settings are the dump's (plugin,
// program, sound, parameters, rate, workers); the notes, times and velocities are the check's,
// the recordings kept as the plugin gave them (no normalising, no loop, no velocity probes), and
// note-end detection relative, 90 dB below the peak, so that a release is recorded far enough
// for its fall of 60 dB.
//
// The caller's observer hears each key as "recording C-4" (index of the plan's keys, of count),
// and is asked between blocks whether to stop: a stop ends the key's dump, and stopped() says so.
class dumpedReference : public referenceSource {
public:
    dumpedReference(machineHost& host, spareWorkers* spares, const dumpSettings& dump,
                    dumpObserver& watcher, int count);
    ~dumpedReference() override;
    dumpedReference(const dumpedReference&) = delete;
    dumpedReference& operator=(const dumpedReference&) = delete;

    std::optional<keyTakes> takesAt(int key, const checkPlan& plan) override;
    std::string failure() const override { return problem; }
    bool stopped() const { return wasStopped; }

private:
    std::optional<std::vector<noteTake>>
    record(const dumpProgress& step, const std::vector<int>& velocities, double keyDownSeconds);

    machineHost& host;
    spareWorkers* spares;
    dumpSettings settings;
    std::filesystem::path folder;
    dumpObserver& watcher;
    int count;
    std::string problem;
    bool wasStopped = false;
};

} // namespace kelvanorix
