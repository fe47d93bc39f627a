#pragma once

#include <string>

namespace kelvanorix {

class machineHost;

// Loads a plugin into slot 0 of host, as both front ends do. On failure the user is told
// "Error while loading VST plugin." with the reason on a second line, slot 0 keeps what it held,
// and the answer is false.
bool loadPlugin(machineHost& host, const std::string& path);

// As loadPlugin, and a plugin that is no instrument is refused with "Not a VSTi plugin!" and
// removed again (slot 0 is then empty).
bool loadInstrument(machineHost& host, const std::string& path);

} // namespace kelvanorix
