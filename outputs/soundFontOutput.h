#pragma once

#include "outputs/dumpRecordings.h"
#include "record/instrumentMap.h"

#include <cstddef>
#include <string>

namespace kelvanorix {

class h8v2_sample;

// The SoundFont output of a dump: one bank, BASE.sf2, with one preset and one instrument for
// each program, named after it (program N as preset N % 128 in bank N / 128). Every recording
// becomes one stereo sample (normalised if asked, its last 128 frames faded, every value limited
// to ±0.999; 16 bits, or 24 with the sm24 chunk) and two instrument zones, panned hard left and
// right: the zones of a note cover the keys nearest to it, those of a velocity layer the
// velocities up to its own; a note the plugin failed on leaves its keys to its neighbours. Zones
// without velocity tracking carry modulators that switch off the player's velocity curve, so that
// each layer plays at its recorded level. A zone lets the recorded tail play out when its key is
// let go, and with --loop auto loops its sample's steady sustain while the key is held. The
// recordings wait in a temporary file, and the bank is written once, after the last one, reading
// them back one at a time: memory holds one recording however many the bank has. A flush follows
// every recording.
class soundFontOutput {
public:
    explicit soundFontOutput(dumpRecordings& dump);

    dumpResult write();

private:
    // Records recording index of the plan through a capture file into sample, looped if asked,
    // and maps it; peak is how loud the plugin played it.
    // skipped: the plugin failed on it, and the bank goes on without it.
    dumpResult recordNote(std::size_t index, h8v2_sample& sample, float& peak, bool& skipped);
    std::string sampleName(const plannedRecording& r) const;

    dumpRecordings& dump;
    instrumentMap map;
};

} // namespace kelvanorix
