#include "analysis/loopFinder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace kelvanorix {
namespace {

constexpr std::int32_t rate = 44100;

// A stereo recording of frames, the key held for heldFrames: each channel is wave(t) in
// seconds.
struct recording {
    std::vector<float> left;
    std::vector<float> right;
    std::int32_t held = 0;

    // The wave is called twice per frame, once for each channel, so it must give the same value
    // for the same t; one that drew a fresh random number per call would make the channels
    // unrelated. The time comes from the index and is not summed up, so rounding does not build up
    // over the recording.
    template <class Wave> recording(std::int32_t frames, std::int32_t heldFrames, Wave wave) {
        held = heldFrames;
        for (std::int32_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            left.push_back(static_cast<float>(wave(t)));
            right.push_back(static_cast<float>(wave(t) * 0.8));
        }
    }

    std::optional<sustainLoop> find(double period) const {
        return loopFinder::find(left.data(), right.data(), static_cast<std::int32_t>(left.size()),
                                held, period);
    }
    std::optional<sustainLoop> findAnyway(double period) const {
        return loopFinder::findAnyway(left.data(), right.data(),
                                      static_cast<std::int32_t>(left.size()), held, period);
    }
};

double sine(double frequency, double t) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * frequency * t);
}

double sawtooth(double frequency, double t) {
    const double phase = frequency * t - std::floor(frequency * t);
    return 0.5 * (2.0 * phase - 1.0);
}

TEST(LoopFinder, SteadyTonesLoopOverWholePeriodsUpToTheNoteOff) {
    struct row {
        const char* what;
        double frequency;
        double (*wave)(double, double);
    };
    const row rows[] = {
        {"sine at 130.81 Hz", 130.81, sine},
        {"sawtooth at 220 Hz", 220.0, sawtooth},
        {"sawtooth at 1046.5 Hz", 1046.5, sawtooth},
    };
    for (const row& r : rows) {
        // The wave goes on unchanged for half a second after the key-up at frame 66150, so nothing
        // in the samples marks that frame; only the held count tells the search where to end.
        const recording tone(2 * rate, 3 * rate / 2,
                             [&](double t) { return r.wave(r.frequency, t); });
        const double period = rate / r.frequency;
        const std::optional<sustainLoop> loop = tone.find(period);
        ASSERT_TRUE(loop) << r.what;
        EXPECT_EQ(loop->end, tone.held) << r.what;
        EXPECT_GE(loop->end - loop->start, rate) << r.what; // most of the held part
        const double periods = (loop->end - loop->start) / period;
        // A loop has a whole number of frames, a period need not. At 1046.5 Hz a period is about
        // 42.14 frames, so rounding by half a frame already costs 0.012 periods, which the 0.02
        // leaves room for.
        EXPECT_NEAR(periods, std::round(periods), 0.02) << r.what << ": " << periods;
        EXPECT_GE(loop->crossfadeFrames, loopFinder::shortestFade) << r.what;
    }
}

// Sustains that move: a tremolo of +-1.3 dB, a chorus of detuned saws that beat, noise. Each
// loops, over whole cycles of its motion where it has one, with a crossfade of 0.1 to 0.5 s.
TEST(LoopFinder, MovingSustainsLoopOverWholeCycles) {
    std::mt19937 generator(7);
    std::normal_distribution<double> noise(0.0, 0.2);
    // The noise is drawn beforehand so that both channels, and repeated calls for one time, read
    // the same value.
    std::vector<double> noiseSamples;
    for (int i = 0; i < 4 * rate; ++i)
        noiseSamples.push_back(noise(generator));
    struct row {
        const char* what;
        recording r;
        double cycle; // seconds, 0: none
    };
    const row rows[] = {
        {"a tremolo of 1.6 Hz",
         recording(4 * rate, 3 * rate,
                   [](double t) {
                       return (1.0 + 0.15 * std::sin(2.0 * std::numbers::pi * 1.6 * t)) *
                              sawtooth(220.0, t);
                   }),
         1 / 1.6},
        {"two saws beating at 2 Hz",
         recording(4 * rate, 3 * rate,
                   [](double t) { return 0.5 * (sawtooth(220.0, t) + sawtooth(222.0, t)); }),
         0.5},
        {"noise",
         recording(4 * rate, 3 * rate,
                   [&](double t) {
                       // Rounding recovers the frame index from t = i / rate; plain truncation
                       // could land one lower when the product falls just short of a whole number.
                       return noiseSamples[static_cast<std::size_t>(std::lround(t * rate))];
                   }),
         0.0},
    };
    for (const row& r : rows) {
        const std::optional<sustainLoop> loop = r.r.find(rate / 220.0);
        ASSERT_TRUE(loop) << r.what;
        EXPECT_EQ(loop->end, r.r.held) << r.what;
        const double seconds = static_cast<double>(loop->end - loop->start) / rate;
        EXPECT_GE(seconds, 1.0) << r.what;
        if (r.cycle > 0.0) {
            const double cycles = seconds / r.cycle;
            // For the 0.625 s tremolo, 0.05 cycles is about 31 ms, several periods of the 220 Hz
            // tone, so the loop has room to fit the pitch as well as the motion.
            EXPECT_NEAR(cycles, std::round(cycles), 0.05) << r.what << ": " << cycles;
        }
        EXPECT_GE(loop->crossfadeFrames, loopFinder::shortestFade) << r.what;
        EXPECT_LE(loop->crossfadeFrames, loopFinder::longestFade) << r.what;
    }
}

TEST(LoopFinder, NoLoopWithoutASteadySustain) {
    struct row {
        const char* what;
        recording r;
    };
    // The pluck loses about 26 dB a second and the piano 6, which over its 3 s hold makes 18 dB.
    // The short note is steady, but held for only 0.25 s.
    const row rows[] = {
        {"a decaying pluck",
         recording(2 * rate, 3 * rate / 2,
                   [](double t) { return std::exp(-3.0 * t) * sawtooth(220.0, t); })},
        {"a piano falling 6 dB a second",
         recording(4 * rate, 3 * rate,
                   [](double t) { return std::pow(10.0, -6.0 * t / 20.0) * sawtooth(220.0, t); })},
        {"a note held for less than the search needs",
         recording(rate, rate / 4, [](double t) { return sine(220.0, t); })},
        {"silence", recording(2 * rate, 3 * rate / 2, [](double) { return 0.0; })},
    };
    for (const row& r : rows)
        EXPECT_FALSE(r.r.find(rate / 220.0)) << r.what;
}

// A level of decibels (0 at the key-down) times a sawtooth at 220 Hz.
double at(double decibels, double t) {
    return std::pow(10.0, decibels / 20.0) * sawtooth(220.0, t);
}

// Slow decays, which fall less than the steady stretch's drift in a second or two but ring on
// for ever once looped: under a tremolo that swings more than they fall, in two stages as a
// piano's, after holding on to 20 s. None loops, found or made anyway; a steady pad under a
// tremolo slower than a second still does.
TEST(LoopFinder, ADecayingNoteNeverLoops) {
    const auto tremolo = [](double hertz, double decibels, double t) {
        return decibels * std::sin(2.0 * std::numbers::pi * hertz * t);
    };
    struct row {
        const char* what;
        recording r;
    };
    const row rows[] = {
        {"falling 1.2 dB a second",
         recording(4 * rate, 3 * rate, [](double t) { return at(-1.2 * t, t); })},
        {"falling 3 dB a second",
         recording(4 * rate, 3 * rate, [](double t) { return at(-3.0 * t, t); })},
        {"falling 1.4 dB a second under a tremolo of 4 Hz and 3 dB",
         recording(4 * rate, 3 * rate,
                   [&](double t) { return at(-1.4 * t + tremolo(4.0, 3.0, t), t); })},
        {"falling 2 dB a second under a tremolo of 1.3 Hz and 2 dB",
         recording(4 * rate, 3 * rate,
                   [&](double t) { return at(-2.0 * t + tremolo(1.3, 2.0, t), t); })},
        {"a piano: 12 dB a second for half a second, then 1 dB a second",
         recording(4 * rate, 3 * rate,
                   [](double t) { return at(t < 0.5 ? -12.0 * t : -6.0 - 1.0 * (t - 0.5), t); })},
        {"held 20 s, falling 0.6 dB a second",
         recording(21 * rate, 20 * rate, [](double t) { return at(-0.6 * t, t); })},
    };
    for (const row& r : rows) {
        EXPECT_FALSE(r.r.find(rate / 220.0)) << r.what;
        EXPECT_FALSE(r.r.findAnyway(rate / 220.0)) << r.what << ", anyway";
    }
    const recording pad(9 * rate, 8 * rate,
                        [&](double t) { return at(-6.0 + tremolo(0.7, 2.0, t), t); });
    const std::optional<sustainLoop> loop = pad.find(rate / 220.0);
    ASSERT_TRUE(loop) << "a pad under a tremolo of 0.7 Hz";
    const double cycles = (loop->end - loop->start) / (rate / 0.7);
    EXPECT_NEAR(cycles, std::round(cycles), 0.05) << cycles;
    EXPECT_TRUE(pad.findAnyway(rate / 220.0));
}

// After the crossfade, the frame before the loop's end is the one before its start, so the
// jump back continues the waveform; the frames after the loop, and those before the
// crossfade, are untouched.
TEST(LoopFinder, TheCrossfadeMakesTheJumpSeamless) {
    recording tone(2 * rate, 3 * rate / 2, [](double t) { return sawtooth(220.0, t); });
    const std::optional<sustainLoop> loop = tone.find(rate / 220.0);
    ASSERT_TRUE(loop);
    // The crossfade rewrites the samples in place, so the comparison needs a copy taken before it.
    const std::vector<float> before = tone.left;
    loopFinder::crossfade(tone.left.data(), *loop);
    const auto at = [&](std::int32_t i) { return tone.left[static_cast<std::size_t>(i)]; };
    EXPECT_FLOAT_EQ(at(loop->end - 1), at(loop->start - 1));
    for (std::int32_t i = loop->end; i < static_cast<std::int32_t>(before.size()); ++i)
        ASSERT_EQ(at(i), before[static_cast<std::size_t>(i)]) << i;
    // Only the last crossfadeFrames frames before the loop's end may change.
    for (std::int32_t i = 0; i < loop->end - loop->crossfadeFrames; ++i)
        ASSERT_EQ(at(i), before[static_cast<std::size_t>(i)]) << i;
}

} // namespace
} // namespace kelvanorix
