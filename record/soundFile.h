#pragma once

#include "kernel/soundState.h"

#include <memory>
#include <optional>
#include <string>

namespace kelvanorix {

class machineBody;
class temporaryFile;

// Reads a preset file (.fxp or .fxb) whole; empty when it could be read, else why not.
std::string readPresetFile(const std::string& path, std::optional<soundState>& sound);

// Reads the preset file at path for machine's plugin into sound, and keeps a copy of its own
// in copy, so that a file changed while a dump runs changes nothing. Empty when it can be used,
// else why not: what is wrong with the file, or "it is for the plugin with ID 'DNek', and this
// plugin's ID is 'KvDe'" unless ignoreId.
std::string copySoundFile(const std::string& path, const machineBody& machine, bool ignoreId,
                          std::optional<soundState>& sound, std::unique_ptr<temporaryFile>& copy);

// Writes the sound machine makes now as a preset file at path: its current program (.fxp), or
// with bank every program (.fxb). The file appears whole or not at all. Empty when it was
// written, else why not.
std::string writeSound(machineBody& machine, bool bank, const std::string& path);

} // namespace kelvanorix
