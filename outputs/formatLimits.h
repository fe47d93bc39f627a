#pragma once

#include "record/dumpSettings.h"

#include <string>

namespace kelvanorix {

// What a format cannot hold, known from a dump's settings alone, before its plugin is loaded or
// anything recorded: a WAV file's 4 GiB, an MPC keygroup program's keygroups and layers, a
// multisample folder's one program. The command line refuses such a dump as a usage error (the
// programs of --programs once the plugin has named them); the engine refuses it before anything
// is recorded, for the window and any other caller.

// The longest note, in ms, whose WAV file a RIFF size of 32 bits can count (with a block past
// it and a few kilobytes of header and chunks), at the dump's rate and sample size; no limit
// for a dump that writes no WAV files (a bank's samples are not held to it).
long longestWavNoteMs(const dumpSettings& settings);
// Why a dump of settings makes no instrument of format, one of its formats; empty when it can.
std::string formatRefusal(const dumpSettings& settings, outputFormat format);
// The first refusal of the formats of a dump of settings; empty when every one can be made.
std::string refusalOf(const dumpSettings& settings);

} // namespace kelvanorix
