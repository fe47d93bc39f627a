/*
 * Scores two takes by sliding one against the other. For each shift, sums of products and squares
 * are gathered over the overlapping frames, and their normalised correlation picks the winner. A
 * second pass at that shift over the full spans gives both returned figures.
 */
#include "analysis/takeLikeness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kelvanorix {

namespace {

constexpr std::size_t shiftSearchFrames = 4096;

struct sums {
    double product = 0.0;
    double first = 0.0;
    double later = 0.0;
    double difference = 0.0;
};

// The sums over the frames both hold with later shifted by shift frames.
sums sumsAt(std::span<const float> first, std::span<const float> later, int shift) {
    sums s;
    const std::size_t from = shift < 0 ? static_cast<std::size_t>(-shift) : 0;
    for (std::size_t i = from; i < first.size(); ++i) {
        // A negative shift wraps as an unsigned number and the addition wraps back: with shift -3,
        // i starts at 3 and j at 0.
        const std::size_t j = i + static_cast<std::size_t>(shift);
        if (j >= later.size())
            break;
        const double a = first[i];
        const double b = later[j];
        s.product += a * b;
        s.first += a * a;
        s.later += b * b;
        s.difference += (a - b) * (a - b);
    }
    return s;
}

double correlationOf(const sums& s) {
    return s.first > 0.0 && s.later > 0.0 ? s.product / std::sqrt(s.first * s.later) : 0.0;
}

} // namespace

takeLikeness compareTakes(std::span<const float> first, std::span<const float> later) {
    int best = 0;
    // Below the lowest correlation, -1; among equal shifts the first tried stays.
    double bestCorrelation = -2.0;
    // The shift is found over the openings alone, where takes differ most; the whole is then
    // compared there.
    const std::span<const float> a = first.first(std::min(first.size(), shiftSearchFrames));
    const std::span<const float> b = later.first(std::min(later.size(), shiftSearchFrames));
    for (int shift = -mostTakeShift; shift <= mostTakeShift; ++shift)
        if (const double c = correlationOf(sumsAt(a, b, shift)); c > bestCorrelation) {
            bestCorrelation = c;
            best = shift;
        }
    const sums s = sumsAt(first, later, best);
    takeLikeness result;
    result.correlation = correlationOf(s);
    // A ratio of energies, hence 10 and not 20: a difference with a hundredth of the first take's
    // energy gives -20 dB.
    result.differenceDb = s.first > 0.0 && s.difference > 0.0
                              ? 10.0 * std::log10(s.difference / s.first)
                              : (s.difference > 0.0 ? 0.0 : -200.0);
    return result;
}

} // namespace kelvanorix
