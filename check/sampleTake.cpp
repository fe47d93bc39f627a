/*
 * Copies a sample's first channel, and its second if it has one, into a take of the asked length.
 */
#include "check/sampleTake.h"

#include "soundfont/h8v2_sample.h"

#include <algorithm>

namespace kelvanorix {

noteTake takeOf(const h8v2_sample& sample, long long noteOffFrame, long long frames) {
    noteTake take;
    take.noteOffFrame = noteOffFrame;
    const auto length = static_cast<std::size_t>(frames < 0 ? sample.frames : frames);
    const auto heard = std::min(length, static_cast<std::size_t>(std::max(0, sample.frames)));
    const auto channel = [&](int c) {
        // Zeros first, then the copy: 100 frames asked for as 150 end in 50 of silence, and asked
        // for as 80 they are cut.
        std::vector<float> samples(length, 0.0f);
        std::copy_n(sample.channelData[c].begin(), heard, samples.begin());
        return samples;
    };
    take.samples = channel(0);
    if (sample.channels > 1)
        take.second = channel(1);
    return take;
}

} // namespace kelvanorix
