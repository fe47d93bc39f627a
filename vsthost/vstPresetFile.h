#pragma once

#include "kernel/soundState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

// The preset files of VST 2 plugins, big-endian throughout, as hosts have long exchanged them.
// A program file (.fxp) is "CcnK", the size of what follows, then "FxCk" with the parameters as
// floats or "FPCh" with the plugin's chunk; a bank file (.fxb) is "CcnK", the size, then "FxBk"
// with one program file for each program or "FBCh" with the bank's chunk. Every header names
// the plugin by its unique ID and version.
namespace vstPresetFile {

// The sound a file holds, or why it holds none (error: "the file is cut short…"). Every count
// and length is checked against the file: nothing is read past its end, and no count makes the
// reader reserve more than the file could hold.
std::optional<soundState> read(std::string_view bytes, std::string& error);
// The file of sound: a program file, or a bank file when sound.bank.
std::vector<unsigned char> write(const soundState& sound);

// A plugin's ID as people read it: its four characters ('amsy') when they are printable, else
// its number.
std::string idText(std::int32_t id);

} // namespace vstPresetFile

} // namespace kelvanorix
