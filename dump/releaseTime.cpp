#include "dump/releaseTime.h"

#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvanorix {

namespace {

constexpr double longestRelease = 100.0;

// The level of both channels of a sample over frames [from, from + n), as a power.
double levelOf(const h8v2_sample& sample, long long from, long long n) {
    double sum = 0.0;
    for (const std::vector<float>& channel : sample.channelData)
        for (long long i = from; i < from + n; ++i) {
            const double x = channel[static_cast<std::size_t>(i)];
            sum += x * x;
        }
    return sum / static_cast<double>(std::max(n, 1LL));
}

} // namespace

double releaseSeconds(long long frames, long long noteOffFrame, double rate) {
    const long long tail = frames - noteOffFrame;
    return tail <= 0 ? 0.0 : std::min(32.0 * static_cast<double>(tail) / rate, longestRelease);
}

double releaseSeconds(const h8v2_sample& sample, long long noteOffFrame) {
    const long long tail = sample.frames - noteOffFrame;
    if (tail <= 0 || !sample.looped())
        return releaseSeconds(sample.frames, noteOffFrame, sample.sampleRate);
    const double tailSeconds = static_cast<double>(tail) / sample.sampleRate;
    const long long window = std::min(std::min(tail, noteOffFrame), 2048LL);
    const double before = levelOf(sample, noteOffFrame - window, window);
    const double after = levelOf(sample, sample.frames - window, window);
    const double fall = after > 0.0 && before > 0.0 ? 10.0 * std::log10(before / after) : 96.0;
    return std::min(tailSeconds * 96.0 / std::clamp(fall, 20.0, 96.0), longestRelease);
}

} // namespace kelvanorix
