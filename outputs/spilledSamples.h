#pragma once

#include "platform/temporaryFile.h"
#include "soundfont/sampleSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix {

class h8v2_sample;

// The points of a bank's samples kept in one temporary file until the bank is written, so that
// the memory of a dump holds one recording at a time however many it makes. The bank's writer
// reads them back one channel at a time, each readied as a bank wants it: scaled by the gain
// known at the end, its last 128 frames faded, every value limited to ±0.999.
class spilledSamples : public sampleSource {
public:
    spilledSamples();

    // Whether the file could be made; why() says why not.
    bool isReady() const { return file.isOpen(); }
    // Moves sample's points into the file, as the next sample of the bank; sample keeps its
    // length, loop, key and name. False when they could not be written (why() says why).
    bool keep(h8v2_sample& sample);
    // Every kept sample's points are scaled by gain when read.
    void setGain(std::size_t sample, double gain);

    bool read(std::size_t sample, std::int32_t channel, float* points,
              std::int32_t frames) override;
    const char* why() const override { return problem.c_str(); }
    const std::string& path() const { return file.path(); }

private:
    struct spilled {
        std::int64_t offset = 0; // of its first channel in the file
        std::int32_t channels = 0;
        std::int32_t frames = 0;
        double gain = 1.0;
    };

    bool failWith(const std::string& reason);

    temporaryFile file;
    std::vector<spilled> samples;
    std::int64_t end = 0; // of the file
    std::string problem;
};

} // namespace kelvanorix
