/*
 * Scales, fades and limits one channel in place, in that order, so that the limit applies to
 * values already scaled and faded.
 */
#include "outputs/bankPoints.h"

#include "analysis/fadeOut.h"
#include "kernel/sampleRoutines.h"

namespace kelvanorix {

void readyBankPoints(float* points, std::int32_t frames, double gain) {
    if (gain != 1.0)
        for (std::int32_t i = 0; i < frames; ++i)
            points[i] = static_cast<float>(points[i] * gain);
    if (frames > endFadeFrames)
        fadeOut(points + frames - endFadeFrames, endFadeFrames);
    clampSamples(points, frames);
}

} // namespace kelvanorix
