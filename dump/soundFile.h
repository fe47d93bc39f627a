#pragma once

#include "kernel/soundState.h"

#include <optional>
#include <string>

namespace kelvanorix {

class machineBody;

// Reads a preset file (.fxp or .fxb) whole; empty when it could be read, else why not.
std::string readPresetFile(const std::string& path, std::optional<soundState>& sound);

// Writes the sound machine makes now as a preset file at path: its current program (.fxp), or
// with bank every program (.fxb). The file appears whole or not at all. Empty when it was
// written, else why not.
std::string writeSound(machineBody& machine, bool bank, const std::string& path);

} // namespace kelvanorix
