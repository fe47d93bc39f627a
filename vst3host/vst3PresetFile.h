#pragma once

#include "kernel/soundState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

// The preset files of VST3 plugins (.vstpreset), little-endian throughout: a header ("VST3",
// version 1, the class ID as 32 ASCII hexadecimal digits, the offset of the chunk list), the
// chunks' data, then the chunk list ("List", the count, and each chunk's four-character ID,
// offset and size). This host writes the component's state ("Comp") and, where it has one, the
// controller's ("Cont"); it reads those two and passes over the rest (program data, meta
// information).
namespace vst3PresetFile {

// The sound a file holds, or why it holds none. Every offset and size is checked against the
// file: nothing is read past its end.
std::optional<soundState> read(std::string_view bytes, std::string& error);
// The file of a VST3 plugin's sound (sound.classId set).
std::vector<unsigned char> write(const soundState& sound);

// Whether bytes start as such a file does.
bool looksLikeOne(std::string_view bytes);

} // namespace vst3PresetFile

} // namespace kelvanorix
