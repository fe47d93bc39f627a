#pragma once

#include "dump/dumpContext.h"

namespace kelvanorix {

class h8v2_sample;

// The SoundFont output of a dump: one bank, BASE.sf2, with one preset and one instrument named
// after the base name. Every note becomes one stereo sample (its last 128 frames faded, every
// value limited to ±0.999) and two instrument zones, panned hard left and right, that split
// the keyboard between the notes. The recordings are held in memory and the bank is written
// once, after the last note; a flush follows every note.
class soundFontOutput {
public:
    explicit soundFontOutput(dumpContext& dump);

    dumpResult write();

private:
    // Records note through a capture file into sample, conditioned for the bank.
    dumpResult recordNote(int note, const dumpProgress& place, h8v2_sample& sample);

    dumpContext& dump;
};

} // namespace kelvanorix
