/*
 * Measures notes from their samples and compares level envelopes: how loud, how fast they fall, at
 * what pitch, how bright, how far two envelopes lie apart, and how much a wrap clicks. Levels pass
 * through meanSquare and decibelsOfPower, so silence reads as levelFloorDb throughout, and the
 * functions that take envelopes work on lists of the kind levelEnvelope builds. Pitch, brightness
 * and clicks are read from the samples themselves. Nothing is kept between calls, and a measure
 * that has too little to go on answers nullopt rather than a number.
 */
#include "analysis/noteMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kelvanorix {

namespace {

// Zero power is caught before the logarithm, and tiny powers are raised to levelFloorDb, so a
// caller can tell silence by comparing with that floor. A mean square of 1 is 0 dB, 0.25 about -6
// dB.
double decibelsOfPower(double meanSquare) {
    if (meanSquare <= 0.0)
        return levelFloorDb;
    return std::max(levelFloorDb, 10.0 * std::log10(meanSquare));
}

// Divides by the frames that are really there, so a window cut short by the end of the recording
// is not read as quieter: with 100 frames left of 441 the sum is divided by 100. A window wholly
// past the end has power 0.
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
        // The inner loop runs over all 16 lanes even when the last block uses fewer, which keeps
        // its length fixed. For 40 frequencies the blocks use 16, 16 and 8 lanes; the idle ones
        // run with coefficient 0 and are not read below.
        for (const float x : samples)
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                const double current =
                    x + coefficient[lane] * previous[lane] - beforePrevious[lane];
                beforePrevious[lane] = previous[lane];
                previous[lane] = current;
            }
        // This is the squared magnitude without division by the number of samples, so it grows
        // with the length of the stretch. Only powers taken over the same samples compare, as
        // brightnessShare does with its ratio.
        for (std::size_t lane = 0; lane < used; ++lane)
            powers.push_back(previous[lane] * previous[lane] +
                             beforePrevious[lane] * beforePrevious[lane] -
                             coefficient[lane] * previous[lane] * beforePrevious[lane]);
    }
    return powers;
}

// How many periods either side of a wrap its wave is compared with.
constexpr int samePhasePeriods = 16;

// The energy of the second difference over [from, from + count), within samples.
double curvatureEnergy(std::span<const float> samples, std::size_t from, std::size_t count) {
    // A straight ramp adds nothing here, while a jump stands out: 0, 0, 1, 1 has bends of 1 and
    // -1, an energy of 2. The sum starts at sample 2 at the earliest because each bend reads the
    // two samples before it, which may lie before from.
    double sum = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 2); i < from + count && i < samples.size();
         ++i) {
        const double bend = static_cast<double>(samples[i]) - 2.0 * samples[i - 1] + samples[i - 2];
        sum += bend * bend;
    }
    return sum;
}

} // namespace

// The last window may be a partial one and still gets a level, so 1000 samples in windows of 441
// give three. A window of 0 frames has to be turned away first, as the loop would never advance.
// The length follows samples alone, whatever the length of second.
std::vector<float> levelEnvelope(std::span<const float> samples, std::size_t windowFrames,
                                 std::span<const float> second) {
    std::vector<float> levels;
    if (windowFrames == 0)
        return levels;
    for (std::size_t from = 0; from < samples.size(); from += windowFrames)
        levels.push_back(static_cast<float>(levelOf(samples, from, windowFrames, second)));
    return levels;
}

// Two channels are averaged as powers, not as decibels: a note at 0 dB in one channel and silent
// in the other reads about -3 dB. Where second is shorter than samples, its absent frames count as
// silence.
double levelOf(std::span<const float> samples, std::size_t from, std::size_t count,
               std::span<const float> second) {
    if (second.empty())
        return decibelsOfPower(meanSquare(samples, from, count));
    return decibelsOfPower(0.5 *
                           (meanSquare(samples, from, count) + meanSquare(second, from, count)));
}

// The window before from is the level the fall is measured against, so from must be at least 1; it
// may equal the envelope's size, in which case no window is left to fall in and the answer is
// nullopt.
std::optional<double> fallSeconds(const std::vector<float>& envelope, std::size_t from,
                                  double dropDb, double windowSeconds) {
    if (from == 0 || from > envelope.size())
        return std::nullopt;
    // Nothing sounded at the key-up, so nothing falls (a sample that ended under the key).
    if (envelope[from - 1] <= levelFloorDb)
        return std::nullopt;
    const double target = static_cast<double>(envelope[from - 1]) - dropDb;
    for (std::size_t i = from; i < envelope.size(); ++i) {
        const double level = envelope[i];
        // Silence has fallen any depth, though the floor lies above the target.
        if (level > target && level > levelFloorDb)
            continue;
        // Between windows, where the line through their levels crosses the target: a fall is
        // timed to a fraction of a window, as a player's key-up a few frames later moves it.
        const double before = envelope[i - 1];
        // With a reference of -20 dB, a drop of 20 and windows of -30 and -50 dB from from on, the
        // target of -40 lies halfway between the two: 1 + 0.5 windows, or 0.015 s at 10 ms each.
        // The clamp matters when silence ends the fall above the target, where the line would
        // cross only beyond this window.
        const double part =
            before > level ? std::clamp((before - target) / (before - level), 0.0, 1.0) : 1.0;
        return (static_cast<double>(i - from) + part) * windowSeconds;
    }
    return std::nullopt;
}

// Finds the lag at which the stretch best matches itself, looking only within two semitones of
// expectedHz so that an octave or a fifth cannot win. A best match below periodicity means there
// is no pitch to speak of.
std::optional<double> fundamentalHz(std::span<const float> samples, std::size_t from,
                                    std::size_t count, double rate, double expectedHz,
                                    double periodicity) {
    if (expectedHz <= 0.0 || from >= samples.size())
        return std::nullopt;
    count = std::min(count, samples.size() - from);
    const double semitones = std::pow(2.0, 2.0 / 12.0);
    // For 441 Hz at 44100 Hz the period is 100 frames, and the lags tried run from 89 to 114.
    const auto shortest = static_cast<std::size_t>(std::floor(rate / (expectedHz * semitones)));
    const auto longest = static_cast<std::size_t>(std::ceil(rate * semitones / expectedHz)) + 1;
    // A shortest lag of at least 2 keeps shortest - 1 from reaching lag 0, where everything
    // matches itself. The stretch must be longer than twice the longest lag, so that about half of
    // it still overlaps at every lag tried.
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
        // Each side is normalised by its own energy, so a note that fades evenly across the
        // stretch still correlates close to 1.
        return first > 0.0 && second > 0.0 ? product / std::sqrt(first * second) : 0.0;
    };
    std::size_t best = shortest;
    double bestValue = -2.0;
    std::vector<double> values(longest + 2, 0.0);
    // One lag more is computed at either end than may win, so that the best lag has both
    // neighbours for the parabola below.
    for (std::size_t lag = shortest - 1; lag <= longest + 1; ++lag)
        values[lag] = correlation(lag);
    for (std::size_t lag = shortest; lag <= longest; ++lag)
        if (values[lag] > bestValue) {
            bestValue = values[lag];
            best = lag;
        }
    if (bestValue < periodicity)
        return std::nullopt;
    const double before = values[best - 1];
    const double at = values[best];
    const double after = values[best + 1];
    const double curvature = before - 2.0 * at + after;
    // The top of the parabola through three values gives a fraction of a frame: 0.90, 0.98 and
    // 0.94 around lag 100 shift it by about 0.17, so 44100 Hz gives 440.3 Hz instead of 441.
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
    // The split at 4.25 falls between two steps, 4 and 4.5 times the fundamental, so rounding in
    // the summed frequencies cannot move one across it. At 100 Hz, 50 to 400 Hz count as low and
    // 450 Hz upwards as high.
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
    // Only the plugin's own level decides which windows count: those more than audibleDb under its
    // peak are left out, however loud the instrument is there.
    for (std::size_t i = from; i < to; ++i)
        if (plugin[i] >= peak - audibleDb)
            differences.push_back(std::fabs(static_cast<double>(instrument[i]) - plugin[i]));
    if (differences.empty())
        return std::nullopt;
    std::sort(differences.begin(), differences.end());
    // The nearest rank, counted from 0: of 50 differences the 48th smallest is taken, at index 47,
    // and the two largest are passed over. A single difference is its own answer.
    const auto at =
        static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(differences.size()))) - 1;
    return differences[std::min(at, differences.size() - 1)];
}

// Gives the start of the silent run that lasts until the plugin itself fades or the stretch ends,
// as an index into the envelopes and not relative to from. If the instrument is silent in windows
// 5 and 6, back in 7 and silent again from 8, the answer is 8.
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
        // Once the plugin has dropped this far, a quiet instrument proves nothing, so the run
        // found up to here stands.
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

// Compares the bend of the wave around each wrap with a typical bend elsewhere, and returns the
// worst ratio in decibels. With a period, typical means the same point of the wave in nearby
// periods; without one, it means all windows of the stretch away from any wrap.
std::optional<double> wrapClickDb(std::span<const float> samples, std::span<const double> wraps,
                                  std::size_t from, std::size_t to, std::size_t windowFrames,
                                  std::optional<double> periodFrames) {
    to = std::min(to, samples.size());
    if (windowFrames < 4 || to <= from + 2 * windowFrames)
        return std::nullopt;
    const double window = static_cast<double>(windowFrames);
    const auto nearWrap = [&](double centre) {
        return std::any_of(wraps.begin(), wraps.end(),
                           [&](double wrap) { return std::fabs(centre - wrap) < window; });
    };
    // The energy of the window centred at centre; none where it does not lie whole within.
    const auto energyAt = [&](double centre) -> std::optional<double> {
        const double first = std::round(centre - 0.5 * window);
        // The bounds are checked in double before the cast, because a centre near the start can
        // give a negative first frame.
        if (first < static_cast<double>(from) || first + window > static_cast<double>(to))
            return std::nullopt;
        return curvatureEnergy(samples, static_cast<std::size_t>(first), windowFrames);
    };
    // Reorders the values it is given and must not get an empty list; both callers check that
    // first. For an even count it takes the upper of the two middle values.
    const auto median = [](std::vector<double>& values) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    const bool samePhase = periodFrames && *periodFrames >= 1.0;
    std::vector<double> tiled;
    if (!samePhase)
        for (std::size_t at = from; at + windowFrames <= to; at += windowFrames)
            if (!nearWrap(static_cast<double>(at) + 0.5 * window))
                tiled.push_back(curvatureEnergy(samples, at, windowFrames));
    const std::optional<double> typicalOfAll =
        tiled.empty() ? std::nullopt : std::optional<double>(median(tiled));
    // The bend the wave has where the wrap lies, were there no wrap.
    const auto typicalAt = [&](double wrap) -> std::optional<double> {
        if (!samePhase)
            return typicalOfAll;
        std::vector<double> energies;
        for (int k = -samePhasePeriods; k <= samePhasePeriods; ++k) {
            const double centre = wrap + k * *periodFrames;
            if (k != 0 && !nearWrap(centre))
                if (const std::optional<double> energy = energyAt(centre))
                    energies.push_back(*energy);
        }
        // Wraps close together or an edge of the stretch can rule out most of the 32 neighbours;
        // fewer than three make no baseline, and the wrap is skipped.
        return energies.size() < 3 ? std::nullopt : std::optional<double>(median(energies));
    };
    // A bend a million times weaker than the wave's power is none: a square's flat tops, at a
    // wrap and a period away, read alike rather than as a ratio of rounding errors.
    const double floor = 1e-6 * window * meanSquare(samples, from, to - from);
    if (floor <= 0.0)
        return std::nullopt;
    std::optional<double> worst;
    for (const double wrap : wraps) {
        const std::optional<double> energy = energyAt(wrap);
        const std::optional<double> typical = typicalAt(wrap);
        if (!energy || !typical)
            continue;
        // A wrap that bends with 100 times the typical energy reads 20 dB. Raising both sides to
        // the floor makes two nearly straight stretches read 0 dB.
        const double clickDb =
            10.0 * std::log10(std::max(*energy, floor) / std::max(*typical, floor));
        worst = std::max(worst.value_or(clickDb), clickDb);
    }
    return worst;
}

} // namespace kelvanorix
