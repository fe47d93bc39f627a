#include "analysis/sustainJudge.h"

#include "analysis/levelMotion.h"
#include "analysis/loopFinder.h"

#include <algorithm>
#include <cmath>

namespace kelvanorix {

namespace {

// The loop finder's windows, about 23 ms.
constexpr double windowSeconds = loopFinder::levelWindow / 44100.0;
constexpr double silentDecibels = -90.0;

} // namespace

sustainJudge::sustainJudge(int blockFrames, int rate, std::size_t longestBlocks,
                           silenceLevel silence)
    : windowBlocks(std::max<std::size_t>(
          1, static_cast<std::size_t>(std::lround(windowSeconds * rate / blockFrames)))),
      second(std::max<std::size_t>(1, static_cast<std::size_t>(rate) /
                                          (windowBlocks * static_cast<std::size_t>(blockFrames)))),
      silence(silence), silentBlocksToDie(std::max(1, rate / (10 * blockFrames))) {
    const std::size_t windows = longestBlocks / windowBlocks + 2;
    curve.reserve(windows);
    averaged.reserve(windows);
    scratch.reserve(windows);
}

void sustainJudge::reset() {
    curve.clear();
    windowSum = 0.0;
    inWindow = 0;
    loudest = -400.0;
    peak = 0.0f;
    silentBlocks = 0;
}

void sustainJudge::add(float power, float blockPeak) {
    peak = std::max(peak, blockPeak);
    silentBlocks = silence.silent(blockPeak, peak) ? silentBlocks + 1 : 0;
    windowSum += power;
    if (++inWindow < windowBlocks)
        return;
    if (curve.size() < curve.capacity()) {
        curve.push_back(decibelsOf(windowSum / static_cast<double>(windowBlocks)));
        loudest = std::max(loudest, curve.back());
    }
    windowSum = 0.0;
    inWindow = 0;
}

double sustainJudge::recentLevel() const {
    const std::size_t recent = std::min(curve.size(), std::max<std::size_t>(1, second / 10));
    return averagedLevel(curve, curve.size() - 1, recent);
}

bool sustainJudge::sustained() const {
    if (curve.empty())
        return true;
    const double level = recentLevel();
    return level >= loudest - sustainedDecibels && level > silentDecibels;
}

bool sustainJudge::diedAway() const {
    if (silentBlocks >= silentBlocksToDie)
        return true;
    return !curve.empty() && recentLevel() <= silentDecibels;
}

bool sustainJudge::mayLetGo() {
    if (diedAway())
        return true;
    // The later half of the note so far (at most its last 10 s) must show its motion and hold
    // steady through it: a motion slower than that is not yet known, and a stretch of it (the
    // trough of a slow tremolo) would loop as a level the plugin only passes through.
    const std::size_t n = curve.size();
    const std::size_t tenSeconds = 10 * second;
    const std::size_t from = std::max(n / 2, n > tenSeconds ? n - tenSeconds : std::size_t{0});
    if (n - from < fewestWindows)
        return false;
    const double period = motionPeriod(curve, from, scratch);
    const std::size_t p = std::max(static_cast<std::size_t>(std::lround(period)), fewestWindows);
    if (n < p + fewestWindows)
        return false;
    averaged.clear();
    for (std::size_t i = std::max(from, p - 1); i < n; ++i)
        averaged.push_back(averagedLevel(curve, i, p));
    const auto [low, high] = std::minmax_element(averaged.begin(), averaged.end());
    if (*high - *low > loopFinder::steadyDecibels ||
        drift(averaged, averaged.size() - std::min(averaged.size(), second), second) >=
            settledDecibels)
        return false;
    const std::size_t first =
        steadyFrom(curve, p, second, loopFinder::steadyDecibels, loopFinder::driftDecibels,
                   loopFinder::fallDecibels, scratch);
    if (first >= n)
        return false;
    // Two periods of the motion (a quarter second of a still sound) and the crossfade before
    // them, at most half a second.
    const double steady = static_cast<double>(n - (first + 1 - p));
    const double needed =
        std::max(static_cast<double>(leastPeriods) * period, second / 4.0) + second / 2.0;
    return steady >= needed;
}

} // namespace kelvanorix
