#include "dump/releaseTime.h"

#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvanorix {

namespace {

constexpr double longestRelease = 100.0;
// 96 dB over 32 times a span takes 3 dB off that span.
constexpr double spansPerRelease = 32.0;
constexpr double heardRelease = 0.5; // seconds of a looped sample's tail the release spares

} // namespace

double releaseSeconds(long long frames, long long noteOffFrame, double rate) {
    const long long tail = frames - noteOffFrame;
    return tail <= 0 ? 0.0
                     : std::min(spansPerRelease * static_cast<double>(tail) / rate, longestRelease);
}

double releaseSeconds(const h8v2_sample& sample, long long noteOffFrame) {
    const long long tail = sample.frames - noteOffFrame;
    if (tail <= 0 || !sample.looped())
        return releaseSeconds(sample.frames, noteOffFrame, sample.sampleRate);
    const double tailSeconds = static_cast<double>(tail) / sample.sampleRate;
    return spansPerRelease * std::min(tailSeconds, heardRelease);
}

} // namespace kelvanorix
