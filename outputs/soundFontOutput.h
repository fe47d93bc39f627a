#pragma once

#include "outputs/outputSink.h"
#include "outputs/spilledSamples.h"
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
// keeps the first take of each note. Each recording is written into the bank's file as it is
// accepted, through memory that holds that one recording. Normalising the whole bank waits for
// the loudest: the recordings then stream into a temporary file as they come, and the bank is
// written once, after the last one, reading them back one at a time. Either way memory holds
// one recording at most, however many the bank has.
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
    // Writes the accepted recording's points into the bank's file; false when they could not be.
    bool writeNow(const finishedRecording& recording);

    std::unique_ptr<stagedFile> file;
    sf_data bank;
    // Whether the bank is written as the recordings come (else they wait in spilled).
    bool writesAsItGoes = false;
    heldSink held;
    spilledSamples spilled;
    std::vector<sf_instrumentHeader*> instruments; // of the bank, by program
    std::vector<float> peaks;                      // of each sample kept
    instrumentMap map;
};

} // namespace kelvanorix
