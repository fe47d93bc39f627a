#pragma once

#include "platform/temporaryFile.h"
#include "record/frameSink.h"
#include "soundfont/sampleSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

class h8v2_sample;

// The points of a bank's two-channel samples kept in one temporary file until the bank is
// written, so that the memory of a dump holds no recording however many it makes: a sample
// streams in as it is recorded (begin, then end) or comes whole (keep). The bank's writer reads
// them back a sample at a time, each channel readied as a bank wants it: scaled by the gain
// known at the end, its last 128 frames faded, every value limited to ±0.999.
class spilledSamples : public sampleSource {
public:
    spilledSamples();

    // Whether the file could be made; why() says why not.
    bool isReady() const { return file.isOpen(); }
    // Where the next sample's frames go as they come; null when the file cannot take them (why()
    // says why).
    frameSink* begin();
    // The frames given since begin are the next sample. False when they could not be written.
    bool end();
    // The frames given since begin are dropped: the next sample takes their place.
    void drop() { coming.reset(); }
    // The length of the last sample kept.
    std::int64_t lastFrames() const { return samples.empty() ? 0 : samples.back().frames; }
    // Writes sample's points, as the next sample; false when they could not be written.
    bool keep(const h8v2_sample& sample);
    // Every kept sample's points are scaled by gain when read.
    void setGain(std::size_t sample, double gain);

    bool read(std::size_t sample, std::int32_t channel, float* points,
              std::int32_t frames) override;
    const char* why() const override { return problem.c_str(); }
    const std::string& path() const { return file.path(); }

private:
    struct spilled {
        std::int64_t offset = 0; // of its first frame in the file
        std::int64_t frames = 0;
        double gain = 1.0;
    };

    bool failWith(const std::string& reason);

    temporaryFile file;
    std::optional<captureSink> coming; // of the sample begun
    std::vector<spilled> samples;
    std::int64_t size = 0; // of the file
    // The channels of the sample read last, and which it is.
    std::vector<float> heldChannels[2];
    std::size_t held = static_cast<std::size_t>(-1);
    std::string problem;
};

} // namespace kelvanorix
