/*
 * Keeps a sample's channel buffers and its channel and frame counts in step, when it is emptied
 * and when it is resized.
 */
#include "soundfont/h8v2_sample.h"

#include "platform/diagnostics.h"
#include "platform/fixedText.h"

#include <cstring>
#include <new>

namespace kelvanorix {

void h8v2_sample::reset() {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    for (std::vector<float>& data : channelData)
        std::vector<float>().swap(data);
    channels = 1;
    frames = 0;
    loopStart = loopEnd = 0;
    copyTerminated(name, "empty");
}

bool h8v2_sample::setSize(std::int32_t newChannels, std::int32_t newFrames) {
    if (newChannels == 0 && newFrames == 0)
        return false;
    if (newChannels < 0 || newChannels > maxChannels || newFrames < 0)
        return false;
    try {
        for (std::int32_t c = 0; c < newChannels; ++c)
            channelData[c].assign(static_cast<std::size_t>(newFrames) + guardFrames, 0.0f);
    } catch (const std::bad_alloc&) {
        // The first channel may already have its new size, so everything is emptied rather than
        // left half resized.
        reset();
        return false;
    }
    channels = newChannels;
    frames = newFrames;
    diagnostic("setting sample size: %d %d\n", newChannels, newFrames);
    return true;
}

} // namespace kelvanorix
