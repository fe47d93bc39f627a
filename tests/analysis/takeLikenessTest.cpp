#include "analysis/takeLikeness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace kelvanorix {
namespace {

// A second of a chord of three partials, starting at phase, delayed by shift frames and with
// noise (a fixed sequence) at noiseDb against it.
std::vector<float> take(int shift, double noiseDb) {
    std::vector<float> x(44100);
    const double noise = std::pow(10.0, noiseDb / 20.0);
    unsigned state = 12345;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = (static_cast<double>(i) - shift) / 44100.0;
        state = state * 1103515245u + 12345u;
        const double random =
            (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * std::sqrt(12.0);
        x[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) +
                                  0.2 * std::sin(2 * M_PI * 331 * t) +
                                  0.1 * std::sin(2 * M_PI * 447 * t) + noise * 0.26 * random);
    }
    return x;
}

// Takes that differ only by where they start are one sound; takes that differ by what they
// hold are not, and their difference is measured at its level.
TEST(TakeLikeness, AShiftIsNoDifferenceButNoiseIs) {
    const std::vector<float> first = take(0, -200.0);
    const takeLikeness shifted = compareTakes(first, take(32, -200.0));
    EXPECT_GT(shifted.correlation, alikeCorrelation);
    EXPECT_LT(shifted.differenceDb, -60.0);
    const takeLikeness noisy = compareTakes(first, take(-17, -20.0));
    EXPECT_LT(noisy.correlation, alikeCorrelation);
    EXPECT_NEAR(noisy.differenceDb, -20.0, 1.0);
    const std::vector<float> silent(44100, 0.0f);
    EXPECT_EQ(compareTakes(silent, first).correlation, 0.0);
}

} // namespace
} // namespace kelvanorix
