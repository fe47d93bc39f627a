#include "analysis/noteMeasures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <vector>

using namespace kelvanorix;

namespace {

constexpr double rate = 44100.0;

// amplitude * sin at hz, with partials of the harmonics given, for seconds.
std::vector<float> tone(double hz, double seconds, double amplitude = 0.5,
                        const std::vector<std::pair<int, double>>& partials = {}) {
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double value = std::sin(2.0 * std::numbers::pi * hz * t);
        for (const auto& [harmonic, weight] : partials)
            value += weight * std::sin(2.0 * std::numbers::pi * hz * harmonic * t);
        x[i] = static_cast<float>(amplitude * value);
    }
    return x;
}

} // namespace

TEST(NoteMeasures, LevelsAreTheRmsOfTenMillisecondWindowsFlooredAtSilence) {
    std::vector<float> x = tone(500.0, 0.1, 0.5); // whole periods in each window
    x.resize(x.size() + 4410, 0.0f);
    const std::vector<float> levels = levelEnvelope(x, 441);
    ASSERT_EQ(levels.size(), 20u);
    EXPECT_NEAR(levels[3], 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.01);
    EXPECT_EQ(levels[15], levelFloorDb);
    EXPECT_NEAR(levelOf(x, 0, 4410), levels[3], 0.01);
}

// Two channels' level is of both, not of their sum: a pad detuned across the channels, whose sum
// beats down to silence, sounds as loud throughout.
TEST(NoteMeasures, AStereoLevelIsOfBothChannels) {
    const std::vector<float> left = tone(500.0, 0.1, 0.5);
    std::vector<float> right = left;
    for (float& x : right)
        x = -x; // their sum is silence
    EXPECT_NEAR(levelOf(left, 0, 4410, right), levelOf(left, 0, 4410), 1e-9);
    const std::vector<float> levels = levelEnvelope(left, 441, right);
    EXPECT_NEAR(levels[5], levelOf(left, 0, 4410), 0.01);
    EXPECT_NEAR(levelOf(left, 0, 4410, std::vector<float>(4410, 0.0f)),
                levelOf(left, 0, 4410) - 3.0103, 0.001);
}

TEST(NoteMeasures, FallTimesCountFromTheKeyUpWindow) {
    // Steady at -20 dB for 10 windows, then falling 1 dB a window.
    std::vector<float> levels(10, -20.0f);
    for (int i = 1; i <= 80; ++i)
        levels.push_back(static_cast<float>(-20.0 - i));
    EXPECT_NEAR(*fallSeconds(levels, 10, 20.0, 0.01), 0.20, 1e-9);
    EXPECT_NEAR(*fallSeconds(levels, 10, 60.0, 0.01), 0.60, 1e-9);
    EXPECT_FALSE(fallSeconds(levels, 10, 90.0, 0.01));
}

TEST(NoteMeasures, AFallIsTimedBetweenWindowsAndSilenceHasFallenAnyDepth) {
    struct testCase {
        const char* what;
        std::vector<float> levels; // the key went up in the first window
        double dropDb;
        double seconds;
    };
    const std::vector<testCase> cases = {
        {"crossing halfway to the next window", {-20, -30, -36, -44}, 20, 0.025},
        {"crossing in the first window after the key-up", {-20, -60}, 20, 0.005},
        {"silent before the target, which lies below the floor", {-70, -80, -120}, 60, 0.02},
    };
    for (const testCase& c : cases) {
        const std::optional<double> fell = fallSeconds(c.levels, 1, c.dropDb, 0.01);
        ASSERT_TRUE(fell) << c.what;
        EXPECT_NEAR(*fell, c.seconds, 1e-9) << c.what;
    }
    // Silent at the key-up: there is no fall to time.
    EXPECT_FALSE(fallSeconds(std::vector<float>{-120, -120, -120}, 1, 20.0, 0.01));
}

TEST(NoteMeasures, TheFundamentalIsFoundToATenthOfACentBetweenLags) {
    struct testCase {
        double hz;
        std::vector<std::pair<int, double>> partials;
    };
    for (const testCase& c : std::vector<testCase>{
             {261.6256, {}}, {277.1826, {{2, 0.5}, {3, 0.3}}}, {65.4064, {{5, 0.8}}}}) {
        const std::vector<float> x = tone(c.hz, 0.6, 0.3, c.partials);
        // Asked near the semitone below, as a zone a semitone off would be heard.
        const std::optional<double> found =
            fundamentalHz(x, 4410, 22050, rate, c.hz / std::pow(2.0, 1.0 / 12.0));
        ASSERT_TRUE(found) << c.hz;
        EXPECT_NEAR(1200.0 * std::log2(*found / c.hz), 0.0, 0.1) << c.hz;
    }
    EXPECT_FALSE(fundamentalHz(std::vector<float>(30000, 0.0f), 0, 22050, rate, 440.0));
    // Noise has no fundamental worth the name; a tone has one whatever the periodicity asked.
    std::vector<float> noise(30000);
    unsigned state = 7;
    for (float& x : noise) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    EXPECT_FALSE(fundamentalHz(noise, 0, 22050, rate, 440.0, 0.8));
    std::vector<float> tone(30000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
    EXPECT_TRUE(fundamentalHz(tone, 0, 22050, rate, 440.0, 0.8));
}

TEST(NoteMeasures, BrightnessIsTheShareOfEnergyAboveTheFourthHarmonic) {
    const std::vector<float> sine = tone(220.0, 0.3);
    EXPECT_NEAR(*brightnessShare(sine, 0, sine.size(), rate, 220.0), 0.0, 1e-3);
    // Equal amplitudes at the fundamental and the 6th harmonic: half the energy above.
    const std::vector<float> bright = tone(220.0, 0.3, 0.3, {{6, 1.0}});
    EXPECT_NEAR(*brightnessShare(bright, 0, bright.size(), rate, 220.0), 0.5, 0.02);
    // The 3rd harmonic is below the line.
    const std::vector<float> low = tone(220.0, 0.3, 0.3, {{3, 1.0}});
    EXPECT_NEAR(*brightnessShare(low, 0, low.size(), rate, 220.0), 0.0, 0.01);
}

TEST(NoteMeasures, HeldDifferenceIsThe95thPercentileWhereThePluginIsAudible) {
    std::vector<float> plugin(100, -20.0f);
    std::vector<float> instrument(100, -21.0f);
    for (int i = 0; i < 4; ++i)
        instrument[static_cast<std::size_t>(i)] = -40.0f; // 4% of the windows far off
    plugin[99] = -90.0f;                                  // inaudible: not counted however far off
    instrument[99] = -20.0f;
    EXPECT_NEAR(*heldDifferenceP95(plugin, instrument, 0, 100), 1.0, 1e-6);
    for (int i = 4; i < 10; ++i)
        instrument[static_cast<std::size_t>(i)] = -40.0f;
    EXPECT_NEAR(*heldDifferenceP95(plugin, instrument, 0, 100), 20.0, 1e-6);
}

TEST(NoteMeasures, ANoteStopsSoundingWhereItFallsSilentWhileThePluginSounds) {
    std::vector<float> plugin(200, -20.0f);
    std::vector<float> instrument(200, -20.0f);
    EXPECT_FALSE(stopsSoundingAt(plugin, instrument, 0, 200));
    for (std::size_t i = 120; i < 200; ++i)
        instrument[i] = -120.0f;
    EXPECT_EQ(stopsSoundingAt(plugin, instrument, 0, 200), 120u);
    // The plugin falling silent with it is no fault.
    for (std::size_t i = 120; i < 200; ++i)
        plugin[i] = -120.0f;
    EXPECT_FALSE(stopsSoundingAt(plugin, instrument, 0, 200));
}

namespace {

// sample played for frames, looping [start, end) once it reaches end; the wraps where it jumps.
std::vector<float> looped(const std::vector<float>& sample, std::size_t start, std::size_t end,
                          std::size_t frames, std::vector<double>& wraps) {
    std::vector<float> played;
    std::size_t at = 0;
    while (played.size() < frames) {
        if (at == end) {
            wraps.push_back(static_cast<double>(played.size()));
            at = start;
        }
        played.push_back(sample[at++]);
    }
    return played;
}

// The loop's last crossfade frames blended into those before its start, as a loop finder does.
std::vector<float> crossfaded(std::vector<float> sample, std::size_t start, std::size_t end,
                              std::size_t crossfade) {
    for (std::size_t i = 0; i < crossfade; ++i) {
        const double in = static_cast<double>(i + 1) / static_cast<double>(crossfade + 1);
        const std::size_t at = end - crossfade + i;
        sample[at] =
            static_cast<float>((1.0 - in) * sample[at] + in * sample[start - crossfade + i]);
    }
    return sample;
}

} // namespace

// A loop of whole periods, or one whose end is crossfaded into its start, wraps without a click;
// one cut off the period jumps, as does one not crossfaded. A square wave's own edge at the wrap
// is no click when the wrap is compared with the wave a period away, as it would be with the
// stretch's smooth tops.
TEST(NoteMeasures, ALoopThatStepsAtItsWrapClicksAndASmoothOneDoesNot) {
    const std::size_t window = 66;                                        // 1.5 ms
    const std::vector<float> aligned = tone(441.0, 1.0, 0.5, {{3, 0.3}}); // 100 frames a period
    const std::vector<float> pad = tone(261.63, 1.0, 0.5, {{2, 0.4}, {5, 0.2}});
    std::vector<float> square = tone(441.0, 1.0, 0.5);
    for (float& x : square)
        x = x >= 0.0f ? 0.5f : -0.5f;
    struct testCase {
        const char* loop;
        std::vector<float> sample;
        std::size_t start, end;
        std::optional<double> periodFrames;
        bool clicks;
    };
    const std::vector<testCase> cases = {
        {"of whole periods", aligned, 10000, 30000, 100.0, false},
        {"of whole periods, no period known", aligned, 10000, 30000, std::nullopt, false},
        {"cut half a period off", aligned, 10000, 30050, 100.0, true},
        {"cut a quarter period off", aligned, 10000, 30025, 100.0, true},
        {"cut a quarter period off, no period known", aligned, 10000, 30025, std::nullopt, true},
        {"crossfaded", crossfaded(pad, 10000, 30000, 2000), 10000, 30000, rate / 261.63, false},
        {"not crossfaded", pad, 10000, 30000, rate / 261.63, true},
        {"of a square's whole periods", square, 10000, 30000, 100.0, false},
    };
    for (const testCase& c : cases) {
        std::vector<double> wraps;
        const std::vector<float> played = looped(c.sample, c.start, c.end, 88200, wraps);
        ASSERT_EQ(wraps.size(), 3u) << c.loop;
        const std::optional<double> clickDb =
            wrapClickDb(played, wraps, c.start, played.size(), window, c.periodFrames);
        ASSERT_TRUE(clickDb) << c.loop;
        // Without a period, a window shorter than one sees more or less of the wave's bend by
        // its phase: a smooth wrap reads within a few dB of the stretch's median.
        if (c.clicks)
            EXPECT_GT(*clickDb, 10.0) << c.loop;
        else
            EXPECT_LT(*clickDb, c.periodFrames ? 1.0 : 3.0) << c.loop;
    }
    const std::vector<float> silence(88200, 0.0f);
    EXPECT_FALSE(wrapClickDb(silence, std::vector<double>{40000.0}, 0, silence.size(), window));
    EXPECT_FALSE(wrapClickDb(aligned, std::vector<double>{}, 0, aligned.size(), window, 100.0));
}
