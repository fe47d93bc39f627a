/*
 * Scales the end of a channel down in place: fadeEnd picks the stretch, capped at the channel's
 * length, and fadeOut multiplies it.
 */
#include "analysis/fadeOut.h"

namespace kelvanorix {

void fadeOut(float* buffer, int count) {
    float gain = 1.0f;
    const float step = 1.0f / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        buffer[i] *= gain;
        gain -= step;
    }
}

void fadeEnd(float* channel, int frames) {
    const int count = frames < endFadeFrames ? frames : endFadeFrames;
    fadeOut(channel + frames - count, count);
}

} // namespace kelvanorix
