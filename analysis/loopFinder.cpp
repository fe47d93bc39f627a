#include "analysis/loopFinder.h"

#include "analysis/levelMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kelvanorix {

namespace {

// The sum of a[i] * b[i]. Eight running sums, so that the compiler can keep them in vector
// registers: the waveform search is little else.
double product(const float* a, const float* b, std::int32_t n) {
    constexpr std::int32_t lanes = 8;
    float sums[lanes] = {};
    std::int32_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (std::int32_t k = 0; k < lanes; ++k)
            sums[k] += a[i + k] * b[i + k];
    double sum = 0.0;
    for (; i < n; ++i)
        sum += static_cast<double>(a[i]) * b[i];
    for (const float part : sums)
        sum += part;
    return sum;
}

// How alike the two channels are in the n frames before frames a and b: 1 for the same
// waveform, whatever the level.
double matchBefore(const float* left, const float* right, std::int32_t a, std::int32_t b,
                   std::int32_t n) {
    const double ab =
        product(left + a - n, left + b - n, n) + product(right + a - n, right + b - n, n);
    const double aa =
        product(left + a - n, left + a - n, n) + product(right + a - n, right + a - n, n);
    const double bb =
        product(left + b - n, left + b - n, n) + product(right + b - n, right + b - n, n);
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The level of both channels, in decibels, in consecutive windows of w frames from frame 0 up
// to held.
std::vector<double> levelCurve(const float* left, const float* right, std::int32_t held,
                               std::int32_t w) {
    std::vector<double> curve;
    for (std::int32_t at = 0; at + w <= held; at += w)
        curve.push_back(decibelsOf(
            (product(left + at, left + at, w) + product(right + at, right + at, w)) / w));
    return curve;
}

// The crossfade of a loop of length frames whose waveforms splice well.
std::int32_t fadeFor(std::int32_t length, std::int32_t shortest, std::int32_t longest) {
    return std::clamp(length / 4, shortest, longest);
}

struct candidate {
    std::int32_t start = 0;
    double match = -1.0;
};

// The start near end - length whose preceding waveform matches that before end best: every
// step frames within reach, then frame by frame around the best.
candidate bestStart(const float* left, const float* right, std::int32_t end, std::int32_t length,
                    std::int32_t reach, std::int32_t step, std::int32_t earliest) {
    const std::int32_t w = loopFinder::matchWindow;
    candidate best;
    const auto tryStart = [&](std::int32_t start) {
        if (start < earliest || start - w < 0 || start >= end)
            return;
        const double m = matchBefore(left, right, end, start, w);
        if (m > best.match)
            best = {start, m};
    };
    for (std::int32_t start = end - length - reach; start <= end - length + reach; start += step)
        tryStart(start);
    const std::int32_t around = best.start;
    for (std::int32_t start = around - step + 1; start < around + step; ++start)
        tryStart(start);
    return best;
}

std::int32_t atRate(std::int32_t n, std::int32_t rate) {
    return static_cast<std::int32_t>(std::int64_t{n} * rate / 44100);
}

// The loop ending at end, of one of lengths (longest first), whose start (not before
// earliest plus its crossfade) splices best: the first that matches well, else the best. Its
// crossfade is fadeFor its length when the splice is good, else as long as it and the frames
// after earliest allow, up to the longest.
std::optional<sustainLoop> bestLoop(const float* left, const float* right, std::int32_t end,
                                    const std::vector<std::int32_t>& lengths, double expectedPeriod,
                                    std::int32_t earliest, std::int32_t rate) {
    const std::int32_t fadeLow = atRate(loopFinder::shortestFade, rate);
    const std::int32_t fadeHigh = atRate(loopFinder::longestFade, rate);
    const auto reach = std::clamp(static_cast<std::int32_t>(1.5 * expectedPeriod), std::int32_t{32},
                                  std::int32_t{4096});
    const auto step = std::clamp(static_cast<std::int32_t>(expectedPeriod / 16.0), std::int32_t{1},
                                 std::int32_t{8});
    candidate chosen;
    for (const std::int32_t length : lengths) {
        const candidate c = bestStart(left, right, end, length, reach, step,
                                      earliest + fadeFor(length, fadeLow, fadeHigh));
        if (c.match > chosen.match)
            chosen = c;
        if (c.match >= loopFinder::goodMatch)
            break;
    }
    if (chosen.match < -0.5)
        return std::nullopt;
    const std::int32_t length = end - chosen.start;
    const std::int32_t fade = chosen.match >= loopFinder::goodMatch
                                  ? fadeFor(length, fadeLow, fadeHigh)
                                  : std::min({fadeHigh, length / 2, chosen.start - earliest});
    return sustainLoop{chosen.start, end, std::min(fade, chosen.start - earliest)};
}

// The level of the held part, averaged over its motion as find averages it.
struct averagedCurve {
    std::vector<double> curve;
    std::size_t from = 0; // past the attack
    double period = 0.0;  // of the motion, in windows; 0 for none
    std::size_t p = 0;    // windows averaged over
    motionScratch scratch;
};

// The held part's level curve and its motion, from the last three quarters of it (at most its
// last 10 s). Nothing when that is too short to show a motion.
std::optional<averagedCurve> motionOf(const float* left, const float* right, std::int32_t end,
                                      std::int32_t rate) {
    averagedCurve a;
    const std::int32_t w = atRate(loopFinder::levelWindow, rate);
    a.curve = levelCurve(left, right, end, w);
    const std::size_t mostWindows = static_cast<std::size_t>(10 * rate / w);
    a.from = std::max(a.curve.size() / 4,
                      a.curve.size() > mostWindows ? a.curve.size() - mostWindows : std::size_t{0});
    if (a.curve.size() - a.from < fewestWindows)
        return std::nullopt;
    a.period = motionPeriod(a.curve, a.from, a.scratch);
    const auto averaging =
        std::max<std::size_t>(static_cast<std::size_t>(std::lround(a.period)), fewestWindows);
    a.p = std::min(averaging, a.curve.size());
    return a;
}

// Whether the held part's level falls over the frames from `from` to end, or over its last two
// seconds, as the steady stretch may not.
bool falls(const float* left, const float* right, std::int32_t from, std::int32_t end,
           std::int32_t rate) {
    const std::optional<averagedCurve> a = motionOf(left, right, end, rate);
    if (!a)
        return false;
    std::vector<double> averaged;
    averageOver(a->curve, a->p, averaged);
    const std::int32_t w = atRate(loopFinder::levelWindow, rate);
    // The motion of a sound that never settled is not known well enough to trust the averaging
    // over it.
    constexpr double leastExplained = 0.5;
    return fallsSteadily(averaged, a->p, static_cast<std::size_t>(from / w),
                         static_cast<std::size_t>(rate / w), loopFinder::fallDecibels,
                         leastExplained);
}

} // namespace

double notePeriod(int note, int rate) {
    return rate / (440.0 * std::pow(2.0, (note - 69) / 12.0));
}

std::optional<sustainLoop> loopFinder::find(const float* left, const float* right,
                                            std::int32_t frames, std::int32_t heldFrames,
                                            double expectedPeriod, std::int32_t rate) {
    const std::int32_t w = atRate(levelWindow, rate);
    const std::int32_t shortest = atRate(shortestLoop, rate);
    const std::int32_t fadeLow = atRate(shortestFade, rate);
    const std::int32_t fadeHigh = atRate(longestFade, rate);
    const std::int32_t end = std::min(heldFrames, frames);
    if (end < shortest + fadeLow + matchWindow)
        return std::nullopt;

    // The motion is looked for in the last three quarters of the held part (at most its last
    // 10 s), past the attack.
    std::optional<averagedCurve> motion = motionOf(left, right, end, rate);
    if (!motion)
        return std::nullopt;
    const std::vector<double>& curve = motion->curve;
    const double period = motion->period;
    const std::size_t p = motion->p;
    const std::size_t first =
        steadyFrom(curve, p, static_cast<std::size_t>(rate / w), steadyDecibels, driftDecibels,
                   fallDecibels, motion->scratch);
    if (first >= curve.size())
        return std::nullopt;
    // The first average that is steady covers the p - 1 windows before it too.
    const std::int32_t steadyStart = static_cast<std::int32_t>(first + 1 - p) * w;
    const std::int32_t available = end - steadyStart;
    const std::int32_t longest = available - fadeFor(available, fadeLow, fadeHigh);
    if (longest < shortest)
        return std::nullopt;

    // The lengths to try, longest first: whole periods of the motion, or as long as it goes.
    std::vector<std::int32_t> lengths;
    const double periodFrames = period * w;
    if (periodFrames > 0.0 && periodFrames <= longest) {
        for (auto k = static_cast<std::int32_t>(longest / periodFrames);
             k >= 1 && lengths.size() < 6; --k)
            if (const auto length = static_cast<std::int32_t>(std::lround(k * periodFrames));
                length >= shortest)
                lengths.push_back(length);
    }
    if (lengths.empty())
        lengths.push_back(longest);

    return bestLoop(left, right, end, lengths, expectedPeriod, steadyStart, rate);
}

std::optional<sustainLoop> loopFinder::findAnyway(const float* left, const float* right,
                                                  std::int32_t frames, std::int32_t heldFrames,
                                                  double expectedPeriod, std::int32_t rate) {
    const std::int32_t end = std::min(heldFrames, frames);
    const std::int32_t fadeHigh = atRate(longestFade, rate);
    // Past the attack: the first quarter of the held part, and room for the longest crossfade.
    const std::int32_t from = std::max(end / 4, fadeHigh + matchWindow);
    const std::int32_t longest = end - from;
    const std::int32_t shortest = atRate(shortestLoop, rate);
    if (longest < shortest)
        return std::nullopt;
    std::vector<std::int32_t> lengths;
    constexpr int tries = 8;
    for (int k = 0; k < tries; ++k)
        if (const std::int32_t length = longest - k * (longest - shortest) / tries;
            length >= shortest)
            lengths.push_back(length);
    const std::optional<sustainLoop> loop =
        bestLoop(left, right, end, lengths, expectedPeriod, from - fadeHigh, rate);
    if (loop && falls(left, right, loop->start, end, rate))
        return std::nullopt;
    return loop;
}

void loopFinder::crossfade(float* channel, const sustainLoop& loop) {
    const std::int32_t length =
        std::min({loop.crossfadeFrames > 0 ? loop.crossfadeFrames : matchWindow,
                  (loop.end - loop.start) / 2, loop.start});
    if (length <= 0)
        return;
    float* const target = channel + loop.end - length;
    const float* const source = channel + loop.start - length;
    const double ab = product(target, source, length);
    const double aa = product(target, target, length);
    const double bb = product(source, source, length);
    // Alike waveforms add as amplitudes, unlike ones as powers.
    const bool alike = aa > 0.0 && bb > 0.0 && ab / std::sqrt(aa * bb) >= 0.5;
    for (std::int32_t k = 0; k < length; ++k) {
        const double g = static_cast<double>(k + 1) / length;
        const double in = alike ? g : std::sin(0.5 * std::numbers::pi * g);
        const double out = alike ? 1.0 - g : std::cos(0.5 * std::numbers::pi * g);
        target[k] = static_cast<float>(target[k] * out + source[k] * in);
    }
}

} // namespace kelvanorix
