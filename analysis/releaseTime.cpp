#include "analysis/releaseTime.h"

#include <algorithm>

namespace kelvanorix {

namespace {

constexpr double longestRelease = 100.0;
// 96 dB over 32 times a span takes 3 dB off that span.
constexpr double spansPerRelease = 32.0;

} // namespace

double releaseSeconds(long long frames, long long noteOffFrame, double rate) {
    const long long tail = frames - noteOffFrame;
    return tail <= 0 ? 0.0
                     : std::min(spansPerRelease * static_cast<double>(tail) / rate, longestRelease);
}

} // namespace kelvanorix
