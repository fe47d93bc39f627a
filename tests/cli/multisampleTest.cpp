// Multisampled banks played by real players: FluidSynth plays what kelvanorix-cli wrote (note
// steps, velocity layers, several presets, sustain loops and releases), and Polyphone reads a
// bank and writes it back.

#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::bankPlayer;
using testing::levelDb;
using testing::stereo;
constexpr int rate = testing::testRate;

// Runs kelvanorix-cli dump on the demo instrument (or plugin) into folder; answers stderr.
std::string dump(const testing::temporaryFolder& folder, const std::vector<std::string>& options,
                 const std::string& plugin = testing::demoPluginPath()) {
    return testing::dumpWithCli(plugin, folder, options);
}

double keyFrequency(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// Keys between the recorded notes of every third note sound at their own pitch: the player
// repitches the nearest recording from its root key.
TEST(Multisample, KeysBetweenStepsSoundAtTheirOwnPitch) {
    testing::temporaryFolder folder;
    dump(folder, {"--program", "5", "--from", "C3", "--to", "C4", "--step", "3", "--name", "Organ",
                  "--no-detect-end", "--note-ms", "1000"});
    bankPlayer player(folder.file("Organ.sf2"));
    ASSERT_TRUE(player.loaded);
    for (const int key : {48, 49, 50, 52, 53, 59, 60}) {
        const stereo played = player.play(key, rate);
        const double frequency =
            testing::fundamental(played.left, rate / 4, rate / 2, keyFrequency(key));
        const double cents = 1200.0 * std::log2(frequency / keyFrequency(key));
        EXPECT_LT(std::abs(cents), 5.0) << "key " << key << ": " << frequency << " Hz";
    }
}

// Each velocity plays the layer whose range holds it: the demo instrument is brighter the
// harder it is struck, so each layer has a waveform of its own.
TEST(Multisample, VelocitiesPlayTheirLayers) {
    testing::temporaryFolder folder;
    const std::vector<std::string> options = {"--from",    "C4",     "--velocities",
                                              "40,80,127", "--name", "Sine"};
    dump(folder, options);
    std::vector<std::string> wav = options;
    wav.insert(wav.end(), {"--format", "wav"});
    dump(folder, wav);
    const std::vector<stereo> layers = {testing::readWav(folder.file("Sine_C-4_v40.wav")),
                                        testing::readWav(folder.file("Sine_C-4_v80.wav")),
                                        testing::readWav(folder.file("Sine_C-4_v127.wav"))};
    bankPlayer player(folder.file("Sine.sf2"));
    ASSERT_TRUE(player.loaded);
    const struct {
        int velocity;
        std::size_t layer;
    } rows[] = {{30, 0}, {40, 0}, {60, 1}, {100, 2}, {127, 2}};
    for (const auto& r : rows) {
        const stereo played = player.play(60, rate / 2, r.velocity);
        std::vector<double> correlations;
        for (const stereo& layer : layers)
            correlations.push_back(testing::bestCorrelation(played.left.data() + 4000,
                                                            layer.left.data() + 4000, 12000, 200));
        const auto best = std::max_element(correlations.begin(), correlations.end());
        EXPECT_EQ(static_cast<std::size_t>(best - correlations.begin()), r.layer)
            << "velocity " << r.velocity << ": " << correlations[0] << " " << correlations[1] << " "
            << correlations[2];
    }
}

// A bank of three programs holds three presets, numbered as the programs; each plays its own
// program's sound.
TEST(Multisample, EveryProgramIsAPresetOfItsOwn) {
    testing::temporaryFolder folder;
    const std::vector<std::string> options = {"--from", "C4", "--programs", "0-2"};
    dump(folder, options);
    std::vector<std::string> wav = options;
    wav.insert(wav.end(), {"--format", "wav"});
    dump(folder, wav);
    const std::vector<stereo> programs = {testing::readWav(folder.file("Soft Sine_C-4.wav")),
                                          testing::readWav(folder.file("Bright Saw_C-4.wav")),
                                          testing::readWav(folder.file("Hollow Square_C-4.wav"))};
    bankPlayer player(folder.file("Kelvanorix Demo.sf2"));
    ASSERT_TRUE(player.loaded);
    for (std::size_t program = 0; program < programs.size(); ++program) {
        const stereo played = player.play(60, rate / 2, 127, static_cast<int>(program));
        std::vector<double> correlations;
        for (const stereo& own : programs)
            correlations.push_back(testing::bestCorrelation(played.left.data() + 4000,
                                                            own.left.data() + 4000, 12000, 200));
        const auto best = std::max_element(correlations.begin(), correlations.end());
        EXPECT_EQ(static_cast<std::size_t>(best - correlations.begin()), program);
        EXPECT_GT(*best, 0.95) << "program " << program;
    }
}

// A pad with a steady sustain loops: held for 10 s it keeps its level, its loop point makes
// no click, and letting it go plays the recorded release rather than stopping at once.
TEST(Multisample, ALoopedPadSustainsAndReleases) {
    testing::temporaryFolder folder;
    const std::string said = dump(folder, {"--program", "3", "--from", "C3", "--keydown-ms", "3000",
                                           "--loop", "auto", "--name", "Pad"});
    ASSERT_NE(said.find("  C-3: peak "), std::string::npos) << said;
    ASSERT_NE(said.find("; loops from frame"), std::string::npos) << said;
    dump(folder, {"--program", "3", "--from", "C3", "--keydown-ms", "3000", "--name", "Pad",
                  "--format", "wav"});
    const stereo recorded = testing::readWav(folder.file("Pad_C-3.wav"));
    bankPlayer player(folder.file("Pad.sf2"));
    ASSERT_TRUE(player.loaded);
    const int held = 10 * rate;
    const stereo played = player.play(48, held, 127, 0, 3 * rate);
    const std::vector<float>& x = played.left;

    // The sustain as the recording has it, played back before the loop first turns (3 s).
    const double sustain = levelDb(x, 3 * rate / 2, rate);
    for (std::size_t from = 3 * rate / 2; from + rate / 2 <= held; from += rate / 2)
        EXPECT_NEAR(levelDb(x, from, rate / 2), sustain, 3.0)
            << "at " << from / double(rate) << " s";
    const auto largestJump = [&](std::size_t from, std::size_t to) {
        float jump = 0.0f;
        for (std::size_t i = from + 1; i < to; ++i)
            jump = std::max(jump, std::abs(x[i] - x[i - 1]));
        return jump;
    };
    EXPECT_LE(largestJump(3 * rate, held), 1.1f * largestJump(3 * rate / 2, 29 * rate / 10));

    // Let go: the level falls as the recording's release does (the pad's lasts about half a
    // second), not at once, and is gone well within the loop's length and the release again.
    const double recordedRelease = levelDb(recorded.left, 3 * rate + rate / 10, rate / 20);
    EXPECT_GT(recordedRelease, sustain - 12.0); // the recording is still sounding there
    EXPECT_GT(levelDb(x, held, rate / 20), sustain - 6.0);
    EXPECT_LT(levelDb(x, held + 5 * rate / 2, rate / 4), sustain - 40.0);
}

// Field f (0 start, 1 end, 2 loop start, 3 loop end) of every sample header of a bank.
std::vector<std::vector<std::uint32_t>> sampleHeaders(const std::string& path) {
    const std::string bytes = testing::readFile(path);
    const testing::chunkInfo shdr = testing::riffChunks(bytes).at("RIFF:sfbk/LIST:pdta/shdr");
    std::vector<std::vector<std::uint32_t>> headers;
    for (std::size_t at = shdr.offset; at + 46 < shdr.offset + shdr.size; at += 46)
        headers.push_back({testing::le32At(bytes, at + 20), testing::le32At(bytes, at + 24),
                           testing::le32At(bytes, at + 28), testing::le32At(bytes, at + 32)});
    return headers;
}

// An amsynth pad sampled every third note in two layers with loops plays in FluidSynth, and
// Polyphone reads the bank and writes it back with the same samples and loops.
TEST(Multisample, AmsynthPadInFluidSynthAndPolyphone) {
    testing::temporaryFolder folder;
    const std::string said =
        dump(folder,
             {"--program", "2834", "--from", "C3", "--to", "C4", "--step", "3", "--velocities",
              "60,127", "--loop", "auto", "--keydown-ms", "3000", "--name", "Pad"},
             "/usr/lib/vst/amsynth_vst.so");
    EXPECT_NE(said.find(" loops from frame"), std::string::npos) << said;
    bankPlayer player(folder.file("Pad.sf2"));
    ASSERT_TRUE(player.loaded);
    for (const int key : {48, 50, 55, 60})
        for (const int velocity : {40, 127})
            EXPECT_GT(levelDb(player.play(key, rate, velocity).left, rate / 2, rate / 2), -60.0)
                << "key " << key << " velocity " << velocity;

    const std::string command = "QT_QPA_PLATFORM=offscreen polyphone -1 -i '" +
                                folder.file("Pad.sf2") + "' -d '" + folder.path() +
                                "' -o back >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "polyphone (Debian package polyphone)";
    const auto ours = sampleHeaders(folder.file("Pad.sf2"));
    const auto back = sampleHeaders(folder.file("back.sf2"));
    ASSERT_EQ(back.size(), ours.size());
    for (std::size_t h = 0; h < ours.size(); ++h) {
        EXPECT_EQ(back[h][1] - back[h][0], ours[h][1] - ours[h][0]) << h;
        EXPECT_EQ(back[h][2] - back[h][0], ours[h][2] - ours[h][0]) << h;
        EXPECT_EQ(back[h][3] - back[h][0], ours[h][3] - ours[h][0]) << h;
    }
}

// An SFZ file with velocity layers and loops, its folder and names with spaces and a sharp, read
// by Polyphone and written out as a SoundFont: FluidSynth plays each key from its recording,
// each velocity from its layer, and a held key loops on.
TEST(Multisample, SfzThroughPolyphone) {
    testing::temporaryFolder folder;
    const std::string said =
        dump(folder, {"--program", "5", "--from", "C3", "--to", "C4", "--step", "6", "--velocities",
                      "40,127", "--loop", "auto", "--keydown-ms", "3000", "--format", "sfz",
                      "--name", "Organ #1"});
    EXPECT_NE(said.find("; loops from frame"), std::string::npos) << said;
    const std::string command = "QT_QPA_PLATFORM=offscreen polyphone -1 -i '" +
                                folder.file("Organ #1.sfz") + "' -d '" + folder.path() +
                                "' -o converted >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "polyphone (Debian package polyphone)";
    EXPECT_EQ(sampleHeaders(folder.file("converted.sf2")).size(), 3u * 2 * 2);
    bankPlayer player(folder.file("converted.sf2"));
    ASSERT_TRUE(player.loaded);
    for (const char* note : {"C-3", "F#3", "C-4"})
        for (const int velocity : {30, 127}) {
            const int key = std::string(note) == "C-3" ? 48 : std::string(note) == "F#3" ? 54 : 60;
            const stereo own =
                testing::readWav(folder.file(std::string("Organ #1/Organ #1_") + note +
                                             (velocity == 30 ? "_v40" : "_v127") + ".wav"));
            const stereo played = player.play(key, 5 * rate, velocity);
            EXPECT_GT(testing::bestCorrelation(played.left.data() + 4000, own.left.data() + 4000,
                                               20000, 200),
                      0.95)
                << note << " v" << velocity;
            // Held past its recording (4 s), it loops on at its level.
            EXPECT_NEAR(levelDb(played.left, 4 * rate, rate / 2),
                        levelDb(played.left, rate, rate / 2), 3.0)
                << note << " v" << velocity;
        }
}

} // namespace
} // namespace kelvanorix
