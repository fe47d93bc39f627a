#include "analysis/sustainJudge.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace kelvanorix {
namespace {

constexpr int blockFrames = 64;
constexpr int rate = 44100;

// The dumps the README recommends: silence 60 dB under the note's peak.
const silenceLevel recommended(-60.0, true);

// The first second at which the judge lets a note of level(t) (dBFS, a sine's mean square) go,
// asked every tenth of a second from the key-down time on, as the renderer asks; -1 when it
// holds on to the end.
double letGoAt(const std::function<double(double)>& level, double keyDown, double longest,
               silenceLevel silence = recommended) {
    sustainJudge judge(blockFrames, rate, static_cast<std::size_t>(longest * rate / blockFrames),
                       silence);
    constexpr double blockSeconds = static_cast<double>(blockFrames) / rate;
    double nextJudgement = keyDown;
    for (double t = 0.0; t < longest; t += blockSeconds) {
        const double power = std::pow(10.0, level(t) / 10.0);
        judge.add(static_cast<float>(power), static_cast<float>(std::sqrt(2.0 * power)));
        if (t >= nextJudgement) {
            if (judge.mayLetGo())
                return t;
            nextJudgement += 0.1;
        }
    }
    return -1.0;
}

TEST(SustainJudge, HoldsASustainedNoteUntilItCanBeLooped) {
    const auto steady = [](double t) { return t < 0.05 ? -40.0 : -12.0; };
    // A tremolo of 10 dB that takes 5 s to come round: its trough, at the key-down, looks
    // steady on its own.
    const auto slowTremolo = [](double t) {
        return -16.0 + 5.0 * std::cos(2.0 * std::numbers::pi * t / 5.0);
    };
    const auto settling = [](double t) { return -20.0 - 20.0 * std::exp(-t / 2.0); };
    EXPECT_NEAR(letGoAt(steady, 3.0, 20.0), 3.0, 0.01) << "a steady sound goes at once";
    const double tremolo = letGoAt(slowTremolo, 3.0, 20.0);
    EXPECT_GE(tremolo, 2 * 5.0) << "two whole periods at least";
    EXPECT_LT(tremolo, 20.0) << "and not held to the end";
    // Settled once it drifts under 1 dB in the last second and its later half holds within
    // 3 dB: about 7 s in, not at 3 s.
    EXPECT_GT(letGoAt(settling, 3.0, 20.0), 4.6);
    // A swell that keeps growing never settles: it is held to the longest key-down.
    const auto restless = [](double t) { return -30.0 + 1.5 * t; };
    EXPECT_EQ(letGoAt(restless, 3.0, 12.0), -1.0);
    // Nor does a slow decay, which falls less than 1 dB in the last second: it is held on, its
    // fall recorded while the key is down, until it has died away or the key-down is longest.
    const auto slowDecay = [](double t) { return -6.0 - 0.7 * t; };
    EXPECT_EQ(letGoAt(slowDecay, 3.0, 12.0), -1.0);
    const auto slowDecayUnderTremolo = [](double t) {
        return -6.0 - 0.8 * t + 2.0 * std::sin(2.0 * std::numbers::pi * 4.0 * t);
    };
    EXPECT_EQ(letGoAt(slowDecayUnderTremolo, 3.0, 12.0), -1.0);
    EXPECT_EQ(letGoAt(slowDecay, 3.0, 40.0), -1.0) << "60 dB takes 86 s";
}

// A decaying note is held on until it has died away as note-end detection hears it: a tenth of
// a second below the end threshold, under its own peak or in dBFS, or under -90 dBFS; already
// silent at its key-down, it goes at once. Not 20 dB under its loudest: a piano's low string
// 25 dB down still sounds for seconds.
TEST(SustainJudge, HoldsADecayOnUntilItHasDiedBelowTheEndThreshold) {
    // Its peaks, 3 dB over its mean square, fall from -3 dBFS; 36 dB down at 3 s.
    const auto piano = [](double t) { return -6.0 - 12.0 * t; };
    const auto slowDecay = [](double t) { return -6.0 - 0.7 * t; };
    const struct {
        const char* what;
        std::function<double(double)> level;
        silenceLevel silence;
        double died; // the second its peaks cross the threshold
    } cases[] = {
        {"60 dB under its peak", piano, recommended, 5.0},
        {"30 dB under its peak, before the key-down", piano, silenceLevel(-30.0, true), 2.5},
        {"under -60 dBFS", piano, silenceLevel(-60.0, false), 4.75},
        {"under -90 dBFS, the threshold deeper", piano, silenceLevel(-120.0, false), 6.9},
        {"a slow decay 25 dB under its peak", slowDecay, silenceLevel(-25.0, true), 25.0 / 0.7},
    };
    for (const auto& c : cases) {
        const double earliest = std::max(3.0, c.died + 0.1);
        const double letGo = letGoAt(c.level, 3.0, 40.0, c.silence);
        EXPECT_GE(letGo, earliest - 0.01) << c.what;
        EXPECT_LE(letGo, earliest + 0.21) << c.what;
    }
}

} // namespace
} // namespace kelvanorix
