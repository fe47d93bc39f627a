#include "analysis/loopFinder.h"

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

double decibels(double power) {
    return 10.0 * std::log10(power + 1e-30);
}

// The level of both channels, in decibels, in consecutive windows of w frames from frame 0 up
// to held.
std::vector<double> levelCurve(const float* left, const float* right, std::int32_t held,
                               std::int32_t w) {
    std::vector<double> curve;
    for (std::int32_t at = 0; at + w <= held; at += w)
        curve.push_back(
            decibels((product(left + at, left + at, w) + product(right + at, right + at, w)) / w));
    return curve;
}

// The period, in windows (with a fraction), at which curve[from..] repeats best: the first
// strong peak of its autocorrelation. 0 when the level holds still or moves without repeating.
double motionPeriod(const std::vector<double>& curve, std::size_t from) {
    const std::size_t n = curve.size() - from;
    const double* const x = curve.data() + from;
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        mean += x[i];
    mean /= static_cast<double>(n);
    std::vector<double> centred(n);
    double variance = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        centred[i] = x[i] - mean;
        variance += centred[i] * centred[i];
    }
    constexpr double stillDecibels = 0.25; // a ripple smaller than this is no motion
    if (variance / static_cast<double>(n) < stillDecibels * stillDecibels)
        return 0.0;
    constexpr std::size_t shortestLag = 5;
    // Lags up to two thirds of the stretch, so that a slow motion shows even in a short note.
    const std::size_t longestLag = 2 * n / 3;
    std::vector<double> r(longestLag + 2, 0.0);
    for (std::size_t lag = shortestLag; lag <= longestLag; ++lag) {
        double ab = 0.0;
        double aa = 0.0;
        double bb = 0.0;
        for (std::size_t i = 0; i + lag < n; ++i) {
            ab += centred[i] * centred[i + lag];
            aa += centred[i] * centred[i];
            bb += centred[i + lag] * centred[i + lag];
        }
        r[lag] = aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
    }
    const double best = *std::max_element(r.begin(), r.end());
    constexpr double leastRepeat = 0.5;
    if (best < leastRepeat)
        return 0.0;
    for (std::size_t lag = shortestLag + 1; lag < longestLag; ++lag)
        if (r[lag] >= std::max(leastRepeat, best - 0.1) && r[lag] >= r[lag - 1] &&
            r[lag] >= r[lag + 1]) {
            // Between windows: the top of the parabola through the peak and its neighbours.
            const double bend = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
            const double shift = bend < 0.0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / bend : 0.0;
            return static_cast<double>(lag) + std::clamp(shift, -0.5, 0.5);
        }
    return 0.0;
}

// The level of curve averaged, as a power, over the p windows up to and including window i.
double averagedLevel(const std::vector<double>& curve, std::size_t i, std::size_t p) {
    double power = 0.0;
    for (std::size_t k = i + 1 - p; k <= i; ++k)
        power += std::pow(10.0, curve[k] / 10.0);
    return decibels(power / static_cast<double>(p));
}

// How far the straight line through levels[from..] moves over that stretch, or over span
// windows if the stretch is shorter, in decibels.
double drift(const std::vector<double>& levels, std::size_t from, std::size_t span) {
    const double n = static_cast<double>(levels.size() - from);
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = from; i < levels.size(); ++i) {
        const double x = static_cast<double>(i - from);
        sx += x;
        sy += levels[i];
        sxx += x * x;
        sxy += x * levels[i];
    }
    const double d = n * sxx - sx * sx;
    return d > 0.0 ? std::abs((n * sxy - sx * sy) / d) * std::max(n, static_cast<double>(span))
                   : 0.0;
}

// The first window of the steady stretch that ends at the last window of curve, judged on the
// level averaged over p windows; curve.size() when there is none. A second is second windows.
std::size_t steadyFrom(const std::vector<double>& curve, std::size_t p, std::size_t second) {
    const std::size_t n = curve.size();
    std::vector<double> averaged(n, 0.0);
    for (std::size_t i = p - 1; i < n; ++i)
        averaged[i] = averagedLevel(curve, i, p);
    constexpr double silence = -90.0;
    if (n < p || averaged[n - 1] < silence)
        return n;
    double low = averaged[n - 1];
    double high = low;
    std::size_t first = n - 1;
    while (first > p - 1) {
        const double next = averaged[first - 1];
        if (std::max(high, next) - std::min(low, next) > loopFinder::steadyDecibels)
            break;
        low = std::min(low, next);
        high = std::max(high, next);
        --first;
    }
    // A steady trend (a slow decay) is no sustain: start later until the trend is small, as
    // measured over the stretch or a second, whichever is longer.
    const std::size_t step = std::max<std::size_t>(1, (n - first) / 50);
    while (first + 1 < n && drift(averaged, first, second) > loopFinder::driftDecibels)
        first += step;
    return first + 1 < n ? first : n;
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

} // namespace

double notePeriod(int note, int rate) {
    return rate / (440.0 * std::pow(2.0, (note - 69) / 12.0));
}

std::optional<sustainLoop> loopFinder::find(const float* left, const float* right,
                                            std::int32_t frames, std::int32_t heldFrames,
                                            double expectedPeriod, std::int32_t rate) {
    const auto atRate = [rate](std::int32_t n) {
        return static_cast<std::int32_t>(std::int64_t{n} * rate / 44100);
    };
    const std::int32_t w = atRate(levelWindow);
    const std::int32_t shortest = atRate(shortestLoop);
    const std::int32_t fadeLow = atRate(shortestFade);
    const std::int32_t fadeHigh = atRate(longestFade);
    const std::int32_t end = std::min(heldFrames, frames);
    if (end < shortest + fadeLow + matchWindow)
        return std::nullopt;

    // The motion is looked for in the last three quarters of the held part (at most its last
    // 10 s), past the attack.
    const std::vector<double> curve = levelCurve(left, right, end, w);
    const std::size_t mostWindows = static_cast<std::size_t>(10 * rate / w);
    const std::size_t from = std::max(
        curve.size() / 4, curve.size() > mostWindows ? curve.size() - mostWindows : std::size_t{0});
    if (curve.size() - from < 10)
        return std::nullopt;
    const double period = motionPeriod(curve, from);
    const auto averaging = std::max<std::size_t>(static_cast<std::size_t>(std::lround(period)),
                                                 static_cast<std::size_t>(10));
    const std::size_t p = std::min(averaging, curve.size());
    const std::size_t first = steadyFrom(curve, p, static_cast<std::size_t>(rate / w));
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

    const auto reach = std::clamp(static_cast<std::int32_t>(1.5 * expectedPeriod), std::int32_t{32},
                                  std::int32_t{4096});
    const auto step = std::clamp(static_cast<std::int32_t>(expectedPeriod / 16.0), std::int32_t{1},
                                 std::int32_t{8});
    candidate chosen;
    for (const std::int32_t length : lengths) {
        const candidate c = bestStart(left, right, end, length, reach, step,
                                      steadyStart + fadeFor(length, fadeLow, fadeHigh));
        if (c.match > chosen.match)
            chosen = c;
        if (c.match >= goodMatch) {
            chosen = c;
            break;
        }
    }
    if (chosen.match < -0.5)
        return std::nullopt;
    const std::int32_t length = end - chosen.start;
    const std::int32_t fade = chosen.match >= goodMatch
                                  ? fadeFor(length, fadeLow, fadeHigh)
                                  : std::min({fadeHigh, length / 2, chosen.start - steadyStart});
    return sustainLoop{chosen.start, end, std::min(fade, chosen.start - steadyStart)};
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
