#pragma once

#include "record/dumpSettings.h"

#include <string>

namespace kelvanorix {

// What a format cannot hold, known from a dump's settings alone, before its plugin is loaded or
// anything recorded: an MPC keygroup program's keygroups and layers, a multisample folder's one
// program. The command line refuses such a dump as a usage error; the outputs refuse it again
// as they begin, for the window and any other caller.

// Why a dump of settings makes no instrument of format, one of its formats; empty when it can.
std::string formatRefusal(const dumpSettings& settings, outputFormat format);
// The first refusal of the formats of a dump of settings; empty when every one can be made.
std::string refusalOf(const dumpSettings& settings);

} // namespace kelvanorix
