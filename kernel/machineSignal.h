#pragma once

#include <cstdint>
#include <vector>

namespace kelvanorix {

// One block of stereo audio: two owned buffers of 2048 32-bit floats, channel 0 left and
// channel 1 right, full scale ±1.0. Blocks handed to machines use the front 64 or 256 frames.
class machineSignal {
public:
    static constexpr std::int32_t channelLength = 2048;

    machineSignal();
    machineSignal(const machineSignal&) = delete;
    machineSignal& operator=(const machineSignal&) = delete;

    // Silences every sample of both channels.
    bool clear();

    const std::int32_t numChannels = 2;
    const std::int32_t length = channelLength;
    float* channel[2];

private:
    std::vector<float> storage;
};

} // namespace kelvanorix
