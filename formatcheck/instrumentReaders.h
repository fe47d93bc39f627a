#pragma once

#include "formatcheck/instrumentZone.h"

#include <string>
#include <string_view>

namespace kelvanorix {

// Readers of the instrument files a dump writes, each giving back its zones (see
// instrumentZone) or why the file is none it can read: a file cut short, a number that is no
// number or out of its range, an element missing. Every length and offset read is checked
// against what was read; none of them crashes on a hostile file, and none writes anything.

// An SFZ file's regions (our sfzFile's opcodes, <global> and <group> passed down to them).
instrumentZones sfzZones(std::string_view text);
// A Decent Sampler preset's samples, each sample once (a round robin's turns repeated for notes
// of fewer takes are the same zone); group and groups attributes passed down.
instrumentZones dspresetZones(std::string_view text);
// A Bitwig multisample.xml's samples.
instrumentZones multisampleZones(std::string_view text);
// An MPC keygroup program's active layers, with their keygroup's keys and release.
instrumentZones xpmZones(std::string_view text);
// The "smpl" and "inst" chunks of the WAV file at path as one zone of sample fileName; the
// chunks are looked for within the RIFF size and the file's length, and only they are read.
instrumentZones wavZones(const std::string& path, const std::string& fileName);

// A SoundFont bank's instrument zones (our bankLayout's: a recording's left and right zones
// read as one), each named after the WAV file of its recording, PROGRAM_TAG.wav, from its
// instrument's name and its sample's ("p3 C-4 v80"); only the bank's "pdta" list is read. Its
// velocity modulators are not read: the gain is left out.
instrumentZones sf2Zones(const std::string& path);

// The text of multisample.xml in a Bitwig multisample at path: a stored ZIP archive, or a folder
// holding it. Empty, with problem set, when it cannot be read.
std::string multisampleXml(const std::string& path, std::string& problem);

// The bytes of a file, at most mostBytes; empty with problem set when it cannot be read whole.
std::string fileBytes(const std::string& path, std::string& problem,
                      std::size_t mostBytes = 64u << 20);

} // namespace kelvanorix
