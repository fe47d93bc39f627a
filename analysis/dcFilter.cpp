#include "analysis/dcFilter.h"

#include <cmath>
#include <numbers>

namespace kelvanorix {

void removeDcOffset(float* channel, std::int32_t frames, int rate) {
    // y[n] = x[n] - x[n-1] + r * y[n-1], in double so that the pole close to 1 stays exact.
    const double r = std::exp(-2.0 * std::numbers::pi * dcCutoffHz / rate);
    double previousIn = 0.0;
    double previousOut = 0.0;
    for (std::int32_t i = 0; i < frames; ++i) {
        const double in = channel[i];
        previousOut = in - previousIn + r * previousOut;
        previousIn = in;
        channel[i] = static_cast<float>(previousOut);
    }
}

} // namespace kelvanorix
