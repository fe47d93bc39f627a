#include "dump/loopFinder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace kelvanorix {

namespace {

// The sum of a[i] * b[i]. Eight running sums, so that the compiler can keep them in vector
// registers: the search is little else.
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

double energy(const float* x, std::int32_t n) {
    return product(x, x, n);
}

// The level of both channels over a window, as a power.
double level(const float* left, const float* right, std::int32_t from, std::int32_t n) {
    return (energy(left + from, n) + energy(right + from, n)) / n;
}

// How alike the two channels are around frames a and b (n frames centred on each): 1 for the
// same waveform, whatever the level.
double match(const float* left, const float* right, std::int32_t a, std::int32_t b,
             std::int32_t n) {
    const std::int32_t half = n / 2;
    const double ab = product(left + a - half, left + b - half, n) +
                      product(right + a - half, right + b - half, n);
    const double aa = energy(left + a - half, n) + energy(right + a - half, n);
    const double bb = energy(left + b - half, n) + energy(right + b - half, n);
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// A stretch of frames, start to end - 1.
struct stretch {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t length() const { return end - start; }
};

// The longest stretch of [from, end) whose level stays steady: windows of levelWindow frames,
// counted back from end, whose levels span at most steadyDecibels. Of two as long, the later.
stretch steadiest(const float* left, const float* right, std::int32_t from, std::int32_t end) {
    constexpr std::int32_t w = loopFinder::levelWindow;
    constexpr std::int32_t mostWindows = 4 * loopFinder::longestSearch / w; // up to 176400 Hz
    double levels[mostWindows] = {};
    std::int32_t count = 0;
    for (; count < mostWindows && end - (count + 1) * w >= from; ++count)
        levels[count] = level(left, right, end - (count + 1) * w, w);
    const double span = std::pow(10.0, loopFinder::steadyDecibels / 10.0);
    constexpr double silence = 1e-8;
    stretch best{end, end};
    for (std::int32_t first = 0; first < count && levels[first] > silence; ++first) {
        double low = levels[first];
        double high = levels[first];
        std::int32_t last = first;
        for (; last + 1 < count; ++last) {
            const double next = levels[last + 1];
            if (next <= silence || std::max(high, next) > span * std::min(low, next))
                break;
            low = std::min(low, next);
            high = std::max(high, next);
        }
        const stretch found{end - (last + 1) * w, end - first * w};
        if (found.length() > best.length())
            best = found;
    }
    return best;
}

// A copy of the two channels averaged over every step frames, from frame `from` on, to search
// quickly; and the best match of the window around the end among all starts.
class coarseSearch {
public:
    coarseSearch(const float* left, const float* right, std::int32_t from, std::int32_t to,
                 std::int32_t step)
        : from(from), step(step) {
        for (std::int32_t at = from; at + step <= to; at += step) {
            points.push_back(mean(left + at));
            points.push_back(mean(right + at));
        }
    }

    // How well the window of n frames centred on each start (every step frames from first to
    // last) matches the one centred on end; best first.
    std::vector<std::pair<double, std::int32_t>> rank(std::int32_t end, std::int32_t first,
                                                      std::int32_t last, std::int32_t n) const {
        const std::int32_t window = 2 * (n / step); // both channels, interleaved
        const float* const reference = at(end - n / 2);
        const double referenceEnergy = energy(reference, window);
        // The energy of every window, from running sums of the squares.
        std::vector<double> squares(points.size() + 1, 0.0);
        for (std::size_t i = 0; i < points.size(); ++i)
            squares[i + 1] = squares[i] + static_cast<double>(points[i]) * points[i];
        std::vector<std::pair<double, std::int32_t>> ranked;
        for (std::int32_t start = first; start <= last; start += step) {
            const float* const candidate = at(start - n / 2);
            const auto offset = static_cast<std::size_t>(candidate - points.data());
            const double e = squares[offset + static_cast<std::size_t>(window)] - squares[offset];
            const double m =
                e > 0.0 && referenceEnergy > 0.0
                    ? product(reference, candidate, window) / std::sqrt(e * referenceEnergy)
                    : 0.0;
            ranked.emplace_back(m, start);
        }
        std::sort(ranked.begin(), ranked.end(), std::greater<>());
        return ranked;
    }

private:
    float mean(const float* x) const {
        double sum = 0.0;
        for (std::int32_t i = 0; i < step; ++i)
            sum += x[i];
        return static_cast<float>(sum / step);
    }
    const float* at(std::int32_t frame) const {
        return points.data() + 2 * ((frame - from) / step);
    }

    std::int32_t from;
    std::int32_t step;
    std::vector<float> points;
};

} // namespace

double notePeriod(int note, int rate) {
    return rate / (440.0 * std::pow(2.0, (note - 69) / 12.0));
}

std::optional<sustainLoop> loopFinder::find(const float* left, const float* right,
                                            std::int32_t frames, std::int32_t heldFrames,
                                            double expectedPeriod, std::int32_t rate) {
    const auto atRate = [rate](std::int32_t frames) {
        return static_cast<std::int32_t>(std::int64_t{frames} * rate / 44100);
    };
    const std::int32_t shortest = atRate(shortestLoop);
    const std::int32_t heldEnd = std::min(heldFrames, frames) - guardFrames;
    const std::int32_t from = std::max(heldFrames / 2, heldEnd - atRate(longestSearch));
    if (heldEnd - from < shortest + longestCrossfade)
        return std::nullopt;
    const stretch steady = steadiest(left, right, from, heldEnd);
    const std::int32_t end = steady.end;
    const std::int32_t earliest = steady.start + std::max(matchWindow / 2, longestCrossfade);
    if (end - earliest < shortest)
        return std::nullopt;

    // Coarse: every start of a loop of shortestLoop or more, on a copy averaged over a
    // sixteenth of the period (at most 8 frames), so that the waveform's shape survives.
    const auto step = std::clamp(static_cast<std::int32_t>(expectedPeriod / 16.0), std::int32_t{1},
                                 std::int32_t{8});
    const std::int32_t half = matchWindow / 2;
    const std::int32_t last = end - shortest;
    const std::int32_t first = std::max(earliest, last - coarseWork / (matchWindow / step) * step);
    const coarseSearch coarse(left, right, first - half, end + half, step);
    auto ranked = coarse.rank(end, first, last, matchWindow);
    ranked.resize(std::min<std::size_t>(ranked.size(), refinedCandidates));
    // Fine: frame by frame around the best few. Near-ties go to the longer loop.
    double best = 0.0;
    std::int32_t bestStart = -1;
    for (const auto& [coarseMatch, around] : ranked)
        for (std::int32_t start = std::max(first, around - step);
             start <= std::min(last, around + step); ++start) {
            const double m = match(left, right, end, start, matchWindow);
            if (m > best + tieMatch || (m >= best - tieMatch && start < bestStart)) {
                best = std::max(best, m);
                bestStart = start;
            }
        }
    if (bestStart < 0 || best < leastMatch)
        return std::nullopt;
    return sustainLoop{bestStart, end};
}

void loopFinder::crossfade(float* channel, const sustainLoop& loop) {
    const std::int32_t length =
        std::min({(loop.end - loop.start) / 2, longestCrossfade, loop.start});
    float* const target = channel + loop.end - length;
    const float* const source = channel + loop.start - length;
    for (std::int32_t k = 0; k < length; ++k) {
        const float g = static_cast<float>(k + 1) / static_cast<float>(length);
        target[k] = target[k] * (1.0f - g) + source[k] * g;
    }
}

} // namespace kelvanorix
