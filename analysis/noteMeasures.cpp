#include "analysis/noteMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kelvanorix {

namespace {

double decibelsOfPower(double meanSquare) {
    if (meanSquare <= 0.0)
        return levelFloorDb;
    return std::max(levelFloorDb, 10.0 * std::log10(meanSquare));
}

double meanSquare(std::span<const float> samples, std::size_t from, std::size_t count) {
    if (from >= samples.size())
        return 0.0;
    const std::size_t end = std::min(samples.size(), from + count);
    double sum = 0.0;
    for (std::size_t i = from; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return end > from ? sum / static_cast<double>(end - from) : 0.0;
}

// The power of samples at each of frequencies, by Goertzel's recurrence. A recurrence waits on
// its own last step: several frequencies in one pass over the samples keep the processor busy
// (a brightness is hundreds of them), each computed exactly as it would be alone.
std::vector<double> goertzelPowers(std::span<const float> samples,
                                   std::span<const double> frequencies, double rate) {
    constexpr std::size_t lanes = 16;
    std::vector<double> powers;
    powers.reserve(frequencies.size());
    for (std::size_t first = 0; first < frequencies.size(); first += lanes) {
        const std::size_t used = std::min(lanes, frequencies.size() - first);
        std::array<double, lanes> coefficient{};
        std::array<double, lanes> previous{};
        std::array<double, lanes> beforePrevious{};
        for (std::size_t lane = 0; lane < used; ++lane)
            coefficient[lane] =
                2.0 * std::cos(2.0 * std::numbers::pi * frequencies[first + lane] / rate);
        for (const float x : samples)
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                const double current =
                    x + coefficient[lane] * previous[lane] - beforePrevious[lane];
                beforePrevious[lane] = previous[lane];
                previous[lane] = current;
            }
        for (std::size_t lane = 0; lane < used; ++lane)
            powers.push_back(previous[lane] * previous[lane] +
                             beforePrevious[lane] * beforePrevious[lane] -
                             coefficient[lane] * previous[lane] * beforePrevious[lane]);
    }
    return powers;
}

} // namespace

std::vector<float> levelEnvelope(std::span<const float> samples, std::size_t windowFrames,
                                 std::span<const float> second) {
    std::vector<float> levels;
    if (windowFrames == 0)
        return levels;
    for (std::size_t from = 0; from < samples.size(); from += windowFrames)
        levels.push_back(static_cast<float>(levelOf(samples, from, windowFrames, second)));
    return levels;
}

double levelOf(std::span<const float> samples, std::size_t from, std::size_t count,
               std::span<const float> second) {
    if (second.empty())
        return decibelsOfPower(meanSquare(samples, from, count));
    return decibelsOfPower(0.5 *
                           (meanSquare(samples, from, count) + meanSquare(second, from, count)));
}

std::optional<double> fallSeconds(const std::vector<float>& envelope, std::size_t from,
                                  double dropDb, double windowSeconds) {
    if (from == 0 || from > envelope.size())
        return std::nullopt;
    const double start = envelope[from - 1];
    for (std::size_t i = from; i < envelope.size(); ++i)
        if (envelope[i] <= start - dropDb)
            return static_cast<double>(i - from + 1) * windowSeconds;
    return std::nullopt;
}

std::optional<double> fundamentalHz(std::span<const float> samples, std::size_t from,
                                    std::size_t count, double rate, double expectedHz) {
    if (expectedHz <= 0.0 || from >= samples.size())
        return std::nullopt;
    count = std::min(count, samples.size() - from);
    const double semitones = std::pow(2.0, 2.0 / 12.0);
    const auto shortest = static_cast<std::size_t>(std::floor(rate / (expectedHz * semitones)));
    const auto longest = static_cast<std::size_t>(std::ceil(rate * semitones / expectedHz)) + 1;
    if (shortest < 2 || 2 * longest >= count || meanSquare(samples, from, count) <= 1e-14)
        return std::nullopt;
    const std::span<const float> x = samples.subspan(from, count);
    const auto correlation = [&x](std::size_t lag) {
        double product = 0.0;
        double first = 0.0;
        double second = 0.0;
        for (std::size_t i = 0; i + lag < x.size(); ++i) {
            product += static_cast<double>(x[i]) * x[i + lag];
            first += static_cast<double>(x[i]) * x[i];
            second += static_cast<double>(x[i + lag]) * x[i + lag];
        }
        return first > 0.0 && second > 0.0 ? product / std::sqrt(first * second) : 0.0;
    };
    std::size_t best = shortest;
    double bestValue = -2.0;
    std::vector<double> values(longest + 2, 0.0);
    for (std::size_t lag = shortest - 1; lag <= longest + 1; ++lag)
        values[lag] = correlation(lag);
    for (std::size_t lag = shortest; lag <= longest; ++lag)
        if (values[lag] > bestValue) {
            bestValue = values[lag];
            best = lag;
        }
    const double before = values[best - 1];
    const double at = values[best];
    const double after = values[best + 1];
    const double curvature = before - 2.0 * at + after;
    const double shift = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return rate / (static_cast<double>(best) + std::clamp(shift, -0.5, 0.5));
}

std::optional<double> brightnessShare(std::span<const float> samples, std::size_t from,
                                      std::size_t count, double rate, double fundamentalHz) {
    if (fundamentalHz <= 0.0 || from >= samples.size())
        return std::nullopt;
    count = std::min(count, samples.size() - from);
    const std::span<const float> x = samples.subspan(from, count);
    // Half-harmonic steps, so that partials slightly off the harmonics still count.
    std::vector<double> frequencies;
    for (double f = fundamentalHz * 0.5; f < rate * 0.5; f += fundamentalHz * 0.5)
        frequencies.push_back(f);
    const std::vector<double> powers = goertzelPowers(x, frequencies, rate);
    double low = 0.0;
    double high = 0.0;
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        (frequencies[i] <= fundamentalHz * 4.25 ? low : high) += powers[i];
    if (low + high <= 1e-12)
        return std::nullopt;
    return high / (low + high);
}

std::optional<double> heldDifferenceP95(const std::vector<float>& plugin,
                                        const std::vector<float>& instrument, std::size_t from,
                                        std::size_t to, double audibleDb) {
    to = std::min({to, plugin.size(), instrument.size()});
    if (from >= to)
        return std::nullopt;
    const float peak = *std::max_element(plugin.begin() + static_cast<std::ptrdiff_t>(from),
                                         plugin.begin() + static_cast<std::ptrdiff_t>(to));
    std::vector<double> differences;
    for (std::size_t i = from; i < to; ++i)
        if (plugin[i] >= peak - audibleDb)
            differences.push_back(std::fabs(static_cast<double>(instrument[i]) - plugin[i]));
    if (differences.empty())
        return std::nullopt;
    std::sort(differences.begin(), differences.end());
    const auto at =
        static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(differences.size()))) - 1;
    return differences[std::min(at, differences.size() - 1)];
}

std::optional<std::size_t> stopsSoundingAt(const std::vector<float>& plugin,
                                           const std::vector<float>& instrument, std::size_t from,
                                           std::size_t to, double silentDb, double audibleDb) {
    to = std::min({to, plugin.size(), instrument.size()});
    if (from >= to)
        return std::nullopt;
    const float peak = *std::max_element(plugin.begin() + static_cast<std::ptrdiff_t>(from),
                                         plugin.begin() + static_cast<std::ptrdiff_t>(to));
    std::optional<std::size_t> since;
    for (std::size_t i = from; i < to; ++i) {
        if (plugin[i] < peak - audibleDb)
            break;
        if (instrument[i] <= plugin[i] - silentDb) {
            if (!since)
                since = i;
        } else {
            since.reset();
        }
    }
    return since;
}

} // namespace kelvanorix
