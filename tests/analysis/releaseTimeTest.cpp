#include "analysis/releaseTime.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace kelvanorix {
namespace {

constexpr int blockFrames = 64;
constexpr double rate = 44100.0;
constexpr double blockSeconds = blockFrames / rate;

// The power of each block: held at level (dBFS) for heldSeconds, then falling as fall(t), a
// level in decibels below it t seconds after the key-up, for tailSeconds.
template <class Fall>
std::vector<float> blocks(double level, double heldSeconds, double tailSeconds, Fall fall) {
    std::vector<float> power;
    for (double t = 0.0; t < heldSeconds; t += blockSeconds)
        power.push_back(static_cast<float>(std::pow(10.0, level / 10.0)));
    for (double t = 0.0; t < tailSeconds; t += blockSeconds)
        power.push_back(static_cast<float>(std::pow(10.0, (level - fall(t)) / 10.0)));
    return power;
}

std::size_t keyUp(double heldSeconds) {
    return static_cast<std::size_t>(std::ceil(heldSeconds / blockSeconds));
}

// The time to fall 60 dB, from falls of every shape a plugin gives.
TEST(ReleaseTime, MeasuredFromTheFallAfterTheKeyUp) {
    const struct {
        const char* what;
        std::vector<float> power;
        double seconds;   // expected
        double tolerance; // of it
    } rows[] = {
        // Straight in decibels: 60 dB in 1.2 s.
        {"exponential", blocks(-10.0, 1.0, 3.0, [](double t) { return 50.0 * t; }), 1.2, 0.03},
        // A linear ramp in amplitude over 1 s falls 20 dB at 0.9 s and the rest at once: the
        // first 20 dB lead (3 x 0.9 s), the deepest fall pulls a little.
        {"linear ramp",
         blocks(-10.0, 1.0, 2.0,
                [](double t) { return t < 1.0 ? -20.0 * std::log10(1.0 - t) : 200.0; }),
         2.2, 0.15},
        // Hardly falling (2 dB over 2 s) before the recording ended: slow, 60 dB in 40 s.
        {"slow", blocks(-10.0, 1.0, 2.0, [](double t) { return t; }), 40.0, 2.0},
        // No tail at all, and a sound already silent at the key-up: nothing to measure.
        {"no tail", blocks(-10.0, 1.0, 0.0, [](double) { return 0.0; }), 0.0, 0.0},
        {"silent at the key-up", blocks(-120.0, 1.0, 1.0, [](double) { return 0.0; }), 0.0, 0.0},
    };
    for (const auto& r : rows) {
        const double measured =
            releaseSeconds(r.power.data(), r.power.size(), keyUp(1.0), blockFrames, rate);
        EXPECT_NEAR(measured, r.seconds, r.tolerance) << r.what;
    }
}

// Each player's envelope gets the time its own scale needs to fall 60 dB in the measured time.
TEST(ReleaseTime, EachPlayersScale) {
    EXPECT_DOUBLE_EQ(envelopeRelease(1.0, soundFontReleaseDecibels), 1.6);
    EXPECT_NEAR(envelopeRelease(1.0, sfzReleaseDecibels), 1.3033, 1e-4);
    EXPECT_EQ(envelopeRelease(90.0, soundFontReleaseDecibels), longestRelease);
    EXPECT_DOUBLE_EQ(tailRelease(44100, rate), 20.0);
    EXPECT_EQ(tailRelease(0, rate), 0.0);
}

} // namespace
} // namespace kelvanorix
