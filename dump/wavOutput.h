#pragma once

#include "dump/dumpContext.h"

namespace kelvanorix {

class wavWriter;

// The WAV output of a dump: one file per note of the range, BASE_NOTE.wav (Piano_C#3.wav), or
// one file for the start note alone with single note on. The plugin's frames go to the file
// as they come, with no fade and no limiting. Every file is complete on disk, under its own
// name, before the next note; a flush follows each note of a range (not the single note).
class wavOutput {
public:
    // writer is the front end's, reused for every file; it is closed again on every way out.
    wavOutput(dumpContext& dump, wavWriter& writer);

    dumpResult write();

private:
    dumpResult writeNote(int note, const dumpProgress& place);

    dumpContext& dump;
    wavWriter& writer;
};

} // namespace kelvanorix
