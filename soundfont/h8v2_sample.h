#pragma once

#include <cstdint>
#include <vector>

namespace kelvanorix {

// One recorded sample of one or two float channels, with its rate, root key and name. Each
// channel buffer holds frames + 64 floats; the 64 after the data stay 0.0.
class h8v2_sample {
public:
    static constexpr std::int32_t maxChannels = 2;
    static constexpr std::int32_t guardFrames = 64;

    h8v2_sample() { reset(); }

    // Releases the channel data: 1 channel, 0 frames, name "empty". Rate and root key stay.
    void reset();
    // Gives each channel a silent buffer of frames + 64 floats and logs the size. Refuses
    // (0, 0), more than two channels, negative counts, and a size that cannot be allocated.
    bool setSize(std::int32_t channels, std::int32_t frames);

    std::int32_t channels = 1;
    std::int32_t frames = 0;
    float sampleRate = 44100.0f;
    std::uint8_t rootKey = 60;
    char name[256] = {};
    std::vector<float> channelData[maxChannels];
    // A sustain loop: frames loopStart to loopEnd - 1 repeat. None while loopEnd <= loopStart.
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;

    bool looped() const { return loopEnd > loopStart; }
};

} // namespace kelvanorix
