/*
 * Holds a preset's sound and parameter values and lays them over the plugin's own programs. The
 * sound goes first and the values after it, so that the values have the last word; the first
 * refusal ends the work and its text is returned.
 */
#include "record/soundChoice.h"

#include "kernel/machineBody.h"

namespace kelvanorix {

soundChoice::soundChoice(const dumpSettings& settings) : values(settings.parameterValues) {}

std::string soundChoice::readFile(const std::string& path) {
    const std::string unread = readPresetFile(path, sound);
    return unread.empty() ? unread : "Cannot read the sound file \"" + path + "\": " + unread + ".";
}

std::string soundChoice::give(const dumpSettings& settings, machineBody& machine) {
    *this = soundChoice(settings);
    if (!settings.soundFile.empty())
        if (std::string unread = readFile(settings.soundFile); !unread.empty())
            return unread;
    return applyAtStart(machine);
}

std::string soundChoice::applyAtStart(machineBody& machine) const {
    if (sound)
        if (std::string refused = machine.applySound(*sound); !refused.empty())
            return refused;
    return applyValues(machine);
}

std::string soundChoice::applyAfterProgramChange(machineBody& machine) const {
    // A bank is left out here, as applyAtStart gives it whole.
    if (sound && !sound->bank)
        if (std::string refused = machine.applySound(*sound); !refused.empty())
            return refused;
    return applyValues(machine);
}

std::string soundChoice::applyValues(machineBody& machine) const {
    for (const parameterValue& v : values) {
        // Checked value by value, so those before a bad index are already set when the error
        // returns.
        if (v.index < 0 || v.index >= machine.nParams)
            return "The plugin has no parameter " + std::to_string(v.index) + ".";
        machine.setParameter(v.index, v.value);
    }
    return {};
}

} // namespace kelvanorix
