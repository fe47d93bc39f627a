#pragma once

#include "dump/dumpContext.h"

namespace kelvanorix {

class wavWriter;

// The WAV output of a dump: one file per recording of the plan, BASE_NOTE.wav (Piano_C#3.wav),
// BASE_NOTE_vVELOCITY.wav with several velocity layers (Piano_C#3_v80.wav), each program under
// its own base name. The plugin's frames go to the file as they come, with no fade and no
// limiting. Every file is complete on disk, under its own name, before the next recording; a
// flush follows each recording of a range (not a single note).
class wavOutput {
public:
    // writer is the front end's, reused for every file; it is closed again on every way out.
    wavOutput(dumpContext& dump, wavWriter& writer);

    dumpResult write();

private:
    dumpResult writeRecording(std::size_t index);

    dumpContext& dump;
    wavWriter& writer;
};

} // namespace kelvanorix
