#include "analysis/releaseTime.h"

#include "analysis/levelMotion.h"

#include <algorithm>
#include <cmath>

namespace kelvanorix {

namespace {

// The mean of power[from..to) in decibels.
double levelOver(const float* power, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += power[i];
    return decibelsOf(sum / static_cast<double>(std::max<std::size_t>(1, to - from)));
}

// The level a key went up at is taken over this long, and the fall after it is smoothed over
// this long: short against any release a player would hear, long against a waveform's period.
constexpr double startSeconds = 0.023;
constexpr double smoothSeconds = 0.006;
constexpr double silentDecibels = -100.0;
constexpr double deepestFall = 60.0;
constexpr double firstFall = 20.0;
// A tail that falls less than this tells nothing of its slope but that it is slow.
constexpr double leastFall = 3.0;

} // namespace

double releaseSeconds(const float* power, std::size_t blocks, std::size_t noteOffBlock,
                      int blockFrames, double rate) {
    if (noteOffBlock == 0 || noteOffBlock >= blocks)
        return 0.0;
    const double blockSeconds = blockFrames / rate;
    const auto blocksOf = [blockSeconds](double seconds) {
        return std::max<std::size_t>(1,
                                     static_cast<std::size_t>(std::lround(seconds / blockSeconds)));
    };
    const std::size_t before = std::min(blocksOf(startSeconds), noteOffBlock);
    const double start = levelOver(power, noteOffBlock - before, noteOffBlock);
    const double peak = decibelsOf(*std::max_element(power, power + noteOffBlock));
    if (start < silentDecibels || start < peak - deepestFall)
        return 0.0;
    const std::size_t smooth = blocksOf(smoothSeconds);
    double first = -1.0; // when the sound had fallen firstFall
    double deepest = 0.0;
    double deepestAt = 0.0;
    double end = 0.0;
    for (std::size_t i = noteOffBlock; i + smooth <= blocks; ++i) {
        const double level = levelOver(power, i, i + smooth);
        const double at = (static_cast<double>(i - noteOffBlock) + 0.5 * smooth) * blockSeconds;
        const double fall = std::min(start - level, deepestFall);
        end = at;
        if (first < 0.0 && fall >= firstFall)
            first = at;
        if (fall > deepest) {
            deepest = fall;
            deepestAt = at;
        }
        if (fall >= deepestFall || level < silentDecibels)
            break;
    }
    double seconds = 0.0;
    if (first >= 0.0) // the first 20 dB, which the ear follows most, weigh three times the rest
        seconds = std::pow(deepestFall / firstFall * first, 0.75) *
                  std::pow(deepestFall / deepest * deepestAt, 0.25);
    else
        seconds = deepestFall / std::max(deepest, leastFall) *
                  std::max(deepest >= leastFall ? deepestAt : end, blockSeconds);
    return std::min(seconds, longestRelease);
}

double tailRelease(long long tailFrames, double rate) {
    // 60 dB over 20 times the tail takes 3 dB off it.
    constexpr double tailsPerRelease = 20.0;
    return tailFrames <= 0
               ? 0.0
               : std::min(tailsPerRelease * static_cast<double>(tailFrames) / rate, longestRelease);
}

double envelopeRelease(double seconds60, double releaseDecibels) {
    return std::min(seconds60 * releaseDecibels / deepestFall, longestRelease);
}

} // namespace kelvanorix
