#pragma once

#include "record/dumpResult.h"

namespace kelvanorix {

class dumpRecordings;
class wavWriter;

// Writes the dump's recordings in the format its settings name, with the writer of that
// format; writer is the front end's WAV writer, for the formats that write WAV files.
dumpResult writeOutput(dumpRecordings& dump, wavWriter& writer);

} // namespace kelvanorix
