#pragma once

#include "outputs/outputSink.h"
#include "outputs/spilledSamples.h"
#include "platform/backgroundJob.h"
#include "platform/stagedFile.h"
#include "record/instrumentMap.h"
#include "soundfont/sf_data.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// The SoundFont output of a dump: one bank, BASE.sf2, with one preset and one instrument for
// each program, named after it (program N as preset N % 128 in bank N / 128). Every recording
// becomes one stereo sample (normalised if asked, its last 128 frames faded, every value limited
// to ±0.999; 16 bits, or 24 with the sm24 chunk) and two instrument zones, panned hard left and
// right: the zones of a note cover the keys nearest to it, those of a velocity layer the
// velocities up to its own; a note the plugin failed on leaves its keys to its neighbours. Zones
// without velocity tracking carry modulators that switch off the player's velocity curve, so that
// each layer plays at its recorded level. A zone lets the recorded tail play out when its key is
// let go, and with --loop auto loops its sample's steady sustain while the key is held. A bank
// keeps the first take of each note. Each recording is written into the bank's file once it is
// accepted, by a thread of the bank's own while the next is recorded: memory holds two
// recordings. Normalising the whole bank waits for the loudest: the recordings then stream into
// a temporary file as they come, and the bank is written once, after the last one, reading them
// back one at a time. Either way memory holds no more however many recordings the bank has.
class soundFontOutput : public outputSink {
public:
    soundFontOutput(const dumpSettings& settings, const dumpPlan& plan, dumpObserver& observer);

    dumpResult begin() override;
    bool wants(std::size_t index) const override;
    dumpResult open(std::size_t index, const renderedNote* known, frameSink*& into) override;
    dumpResult accept(const finishedRecording& recording) override;
    void abandon() override;
    dumpResult finish() override;

private:
    std::string sampleName(const plannedRecording& r) const;
    // Hands the accepted recording to the thread that writes it into the bank's file, once the
    // one before it is written; false when the file has failed.
    bool writeBehind(const finishedRecording& recording);

    std::unique_ptr<stagedFile> file;
    sf_data bank;
    // Whether the bank is written as the recordings come (else they wait in spilled): each
    // recording is held as it is made, then written by writer while the next is made.
    bool writesAsItGoes = false;
    heldSink held;
    std::vector<float> writing[2]; // the channels writer writes
    spilledSamples spilled;
    std::vector<sf_instrumentHeader*> instruments; // of the bank, by program
    std::vector<float> peaks;                      // of each sample kept
    instrumentMap map;
    backgroundJob writer; // last: it ends before what it writes goes
};

} // namespace kelvanorix
