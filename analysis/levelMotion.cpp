#include "analysis/levelMotion.h"

#include <algorithm>
#include <cmath>

namespace kelvanorix {

double decibelsOf(double power) {
    // The small term keeps log10 finite at zero power; minus infinity would spoil the means taken
    // later.
    return 10.0 * std::log10(power + 1e-30);
}

double motionPeriod(const std::vector<double>& curve, std::size_t from, motionScratch& scratch) {
    const std::size_t n = curve.size() - from;
    const double* const x = curve.data() + from;
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        mean += x[i];
    mean /= static_cast<double>(n);
    std::vector<double>& centred = scratch.first;
    centred.assign(n, 0.0);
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
    std::vector<double>& r = scratch.second;
    // Lags below shortestLag stay 0, so they can't win the maximum.
    r.assign(longestLag + 2, 0.0);
    for (std::size_t lag = shortestLag; lag <= longestLag; ++lag) {
        double ab = 0.0;
        double aa = 0.0;
        double bb = 0.0;
        for (std::size_t i = 0; i + lag < n; ++i) {
            ab += centred[i] * centred[i + lag];
            aa += centred[i] * centred[i];
            bb += centred[i + lag] * centred[i + lag];
        }
        // Dividing by the energy of just the overlapping parts keeps long lags, which overlap
        // less, comparable with short ones.
        r[lag] = aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
    }
    const double best = *std::max_element(r.begin(), r.end());
    constexpr double leastRepeat = 0.5;
    if (best < leastRepeat)
        return 0.0;
    // Takes the first peak near the best, not the best itself: a motion of 20 windows also repeats
    // at 40, perhaps slightly better.
    for (std::size_t lag = shortestLag + 1; lag < longestLag; ++lag)
        if (r[lag] >= std::max(leastRepeat, best - 0.1) && r[lag] >= r[lag - 1] &&
            r[lag] >= r[lag + 1]) {
            // Between windows: the top of the parabola through the peak and its neighbours.
            const double bend = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
            // Neighbours 0.80 and 0.86 around 0.90 give a bend of -0.14 and a shift of about 0.21.
            const double shift = bend < 0.0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / bend : 0.0;
            return static_cast<double>(lag) + std::clamp(shift, -0.5, 0.5);
        }
    return 0.0;
}

double averagedLevel(const std::vector<double>& curve, std::size_t i, std::size_t p) {
    double power = 0.0;
    // Needs i + 1 >= p, or the unsigned start wraps round.
    for (std::size_t k = i + 1 - p; k <= i; ++k)
        power += std::pow(10.0, curve[k] / 10.0);
    return decibelsOf(power / static_cast<double>(p));
}

namespace {

// The straight line through levels[from..]: how far it moves over span windows (or the
// stretch, if longer), up positive, and the share of the levels' variance it explains.
struct line {
    double change = 0.0;
    double explained = 0.0;
};

line fit(const std::vector<double>& levels, std::size_t from, std::size_t span) {
    const double n = static_cast<double>(levels.size() - from);
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (std::size_t i = from; i < levels.size(); ++i) {
        const double x = static_cast<double>(i - from);
        sx += x;
        sy += levels[i];
        sxx += x * x;
        sxy += x * levels[i];
        syy += levels[i] * levels[i];
    }
    const double d = n * sxx - sx * sx;
    const double e = n * syy - sy * sy;
    if (d <= 0.0)
        return {};
    const double c = n * sxy - sx * sy;
    return {c / d * std::max(n, static_cast<double>(span)), e > 0.0 ? c * c / (d * e) : 0.0};
}

} // namespace

double trend(const std::vector<double>& levels, std::size_t from, std::size_t span) {
    return fit(levels, from, span).change;
}

double drift(const std::vector<double>& levels, std::size_t from, std::size_t span) {
    return std::abs(trend(levels, from, span));
}

bool fallsSteadily(const std::vector<double>& averaged, std::size_t p, std::size_t first,
                   std::size_t second, double fallDecibels, double leastExplained) {
    const std::size_t n = averaged.size();
    // A stretch shorter than two seconds is judged on them, as far back as the later half of
    // the curve reaches: further back lies the attack, and its fall is no decay.
    const std::size_t back = std::max({n - std::min(n, 2 * second), n / 2, p - 1});
    const std::size_t from = std::max(std::min(first, back), p - 1);
    if (from + 2 >= n)
        return false;
    // Half as much falls steadily when the line follows the level closely: a decay, not the
    // slow swing of a motion the averaging missed.
    constexpr double closely = 0.8;
    const line l = fit(averaged, from, 2 * second);
    return (-l.change > fallDecibels && l.explained >= leastExplained) ||
           (-l.change > fallDecibels / 2 && l.explained >= closely);
}

void averageOver(const std::vector<double>& curve, std::size_t p, std::vector<double>& averaged) {
    averaged.assign(curve.size(), 0.0);
    for (std::size_t i = p - 1; i < curve.size(); ++i)
        averaged[i] = averagedLevel(curve, i, p);
}

std::size_t steadyFrom(const std::vector<double>& curve, std::size_t p, std::size_t second,
                       double steadyDecibels, double driftDecibels, double fallDecibels,
                       motionScratch& scratch) {
    const std::size_t n = curve.size();
    std::vector<double>& averaged = scratch.first;
    averageOver(curve, p, averaged);
    constexpr double silence = -90.0;
    if (n < p || averaged[n - 1] < silence)
        return n;
    double low = averaged[n - 1];
    double high = low;
    std::size_t first = n - 1;
    while (first > p - 1) {
        const double next = averaged[first - 1];
        if (std::max(high, next) - std::min(low, next) > steadyDecibels)
            break;
        low = std::min(low, next);
        high = std::max(high, next);
        --first;
    }
    // A steady trend (a slow decay, a step down in the stretch) is no sustain: start later
    // until the trend is small, as measured over the stretch or a second, whichever is longer,
    // and falls less than it may rise. Then the stretch must not be falling still, however
    // short it has become.
    const std::size_t step = std::max<std::size_t>(1, (n - first) / 50);
    while (first + 1 < n && (drift(averaged, first, second) > driftDecibels ||
                             -trend(averaged, first, second) > fallDecibels))
        first += step;
    if (first + 1 >= n || fallsSteadily(averaged, p, first, second, fallDecibels))
        return n;
    return first;
}

} // namespace kelvanorix
