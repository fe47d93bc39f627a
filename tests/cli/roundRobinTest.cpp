// Round robins as players meet them: a plugin whose notes differ from one to the next gives
// takes that differ, which the SFZ file alternates and Polyphone and FluidSynth play; a plugin
// that plays every note alike keeps one take and says so; a bank keeps one take.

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

constexpr int rate = testing::testRate;
const std::string amsynth = "/usr/lib/vst/amsynth_vst.so";
const std::string alike = "The plugin played every take of each note alike, so one take of "
                          "each is kept.";

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

float largestDifference(const testing::stereo& a, const testing::stereo& b) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < std::min(a.left.size(), b.left.size()); ++i)
        largest = std::max(largest, std::abs(a.left[i] - b.left[i]));
    return largest;
}

// amsynth's "SynthScream" plays a note differently each time it is played.
TEST(RoundRobin, AmsynthTakesDifferAndPlayInTurn) {
    testing::temporaryFolder folder;
    const std::string said =
        testing::dumpWithCli(amsynth, folder,
                             {"--program", "114", "--from", "C3", "--to", "C4", "--step", "12",
                              "--round-robin", "3", "--no-detect-end", "--keydown-ms", "1000",
                              "--note-ms", "1500", "--format", "sfz", "--name", "Organ"});
    EXPECT_EQ(said.find("alike"), std::string::npos) << said;
    for (const std::string note : {"C-3", "C-4"}) {
        const auto take = [&](const std::string& suffix) {
            return testing::readWav(folder.file("Organ/Organ_" + note + suffix + ".wav"));
        };
        const testing::stereo first = take("");
        const testing::stereo second = take("_rr2");
        const testing::stereo third = take("_rr3");
        EXPECT_GT(testing::levelDb(second.left, rate / 4, rate / 2), -40.0) << note;
        EXPECT_GT(largestDifference(first, second), 0.01f) << note;
        EXPECT_GT(largestDifference(second, third), 0.01f) << note;
    }
    const std::string sfz = testing::readFile(folder.file("Organ.sfz"));
    for (const char* place : {"seq_position=1", "seq_position=2", "seq_position=3"})
        EXPECT_EQ(occurrences(sfz, std::string("seq_length=3 ") + place), 2u) << sfz;

    // Polyphone has no round robins: it imports every take as a zone of its own, so FluidSynth
    // plays a key's takes together, each from its recording.
    const std::string command = "QT_QPA_PLATFORM=offscreen polyphone -1 -i '" +
                                folder.file("Organ.sfz") + "' -d '" + folder.path() +
                                "' -o converted >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "polyphone (Debian package polyphone)";
    const std::string bank = testing::readFile(folder.file("converted.sf2"));
    const std::size_t headers = testing::riffChunks(bank).at("RIFF:sfbk/LIST:pdta/shdr").size / 46;
    EXPECT_EQ(headers, 2u * 3 * 2 + 1); // two notes, three takes, left and right; the end
    testing::bankPlayer player(folder.file("converted.sf2"));
    ASSERT_TRUE(player.loaded);
    for (const int key : {48, 60}) {
        const testing::stereo played = player.play(key, rate);
        const double pitch = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        EXPECT_NEAR(testing::fundamental(played.left, rate / 4, rate / 2, pitch), pitch,
                    pitch / 100)
            << key;
    }
}

// The demo instrument plays every note alike, in this process or in workers: the later takes
// are taken away again, and the instrument has no round robins; the files listed are those
// left, not the takes taken away.
TEST(RoundRobin, TakesPlayedAlikeKeepOne) {
    const struct {
        std::vector<std::string> options;
        const char* said;
        std::vector<std::string> files;
    } rows[] = {
        // Each dump keeps the plugin's sound too, Demo.fxp.
        {{"--format", "sfz"},
         "Wrote 4 files",
         {"Demo.sfz", "Demo/Demo_C-3.wav", "Demo/Demo_C-4.wav"}},
        {{"--format", "wav", "--in-process"}, "Wrote 3 files", {"Demo_C-3.wav", "Demo_C-4.wav"}},
        {{"--format", "dspreset", "--velocities", "60,127"},
         "Wrote 6 files",
         {"Demo.dspreset", "Demo/Demo_C-3_v60.wav", "Demo/Demo_C-4_v127.wav"}},
    };
    for (const auto& row : rows) {
        testing::temporaryFolder folder;
        std::vector<std::string> options = {"--from",        "C3", "--to",   "C4",  "--step", "12",
                                            "--round-robin", "2",  "--name", "Demo"};
        options.insert(options.end(), row.options.begin(), row.options.end());
        std::vector<std::string> arguments = {"dump", testing::demoPluginPath(), "--out",
                                              folder.path()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const testing::commandResult dumped = testing::cli(arguments);
        ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
        EXPECT_EQ(testing::linesOf(dumped.out), testing::filesUnder(folder.path())) << dumped.out;
        const std::string& said = dumped.err;
        EXPECT_NE(said.find(alike), std::string::npos) << said;
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        for (const std::string& file : row.files)
            EXPECT_TRUE(std::filesystem::exists(folder.file(file))) << file;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find("_rr"), std::string::npos)
                << entry.path();
            if (entry.path().extension() == ".sfz" || entry.path().extension() == ".dspreset") {
                EXPECT_EQ(testing::readFile(entry.path().string()).find("seq"), std::string::npos);
            }
        }
    }
}

// Takes alike but for where they start are one take: amsynth's first program sounds the same
// from its second take on, in a worker that recorded the first (two workers, so on a machine of
// many cores too: a worker that only warmed up plays even its first take as the later ones);
// "SynthScream" differs every time. Of what is kept, no take correlates above 0.999 with another of
// its note, however they are shifted, and the dump says how far apart the takes kept are.
TEST(RoundRobin, NoTakeKeptIsAlikeAnother) {
    const auto best = [](const testing::stereo& a, const testing::stereo& b) {
        double highest = -1.0;
        const std::size_t n = std::min({a.left.size(), b.left.size(), std::size_t{rate}});
        for (int shift = -256; shift <= 256; ++shift) {
            double ab = 0.0;
            double aa = 0.0;
            double bb = 0.0;
            for (std::size_t i = 256; i + 256 < n; ++i) {
                const double x = a.left[i];
                const double y = b.left[static_cast<std::size_t>(static_cast<long>(i) + shift)];
                ab += x * y;
                aa += x * x;
                bb += y * y;
            }
            highest = std::max(highest, ab / std::sqrt(aa * bb));
        }
        return highest;
    };
    for (const char* program : {"0", "114"}) {
        testing::temporaryFolder folder;
        const std::string said = testing::dumpWithCli(amsynth, folder,
                                                      {"--program",
                                                       program,
                                                       "--from",
                                                       "C3",
                                                       "--to",
                                                       "C4",
                                                       "--step",
                                                       "12",
                                                       "--round-robin",
                                                       "3",
                                                       "--no-detect-end",
                                                       "--keydown-ms",
                                                       "1000",
                                                       "--note-ms",
                                                       "1500",
                                                       "--format",
                                                       "sfz",
                                                       "--name",
                                                       "Kept",
                                                       "--jobs",
                                                       "2"});
        EXPECT_NE(said.find("The takes kept of each note differ by"), std::string::npos) << said;
        for (const std::string note : {"C-3", "C-4"}) {
            std::vector<testing::stereo> kept;
            for (const std::string suffix : {"", "_rr2", "_rr3"})
                if (const std::string file = folder.file("Kept/Kept_" + note + suffix + ".wav");
                    std::filesystem::exists(file))
                    kept.push_back(testing::readWav(file));
            EXPECT_GE(kept.size(), std::string(program) == "114" ? 3u : 1u)
                << program << " " << note;
            for (std::size_t i = 0; i < kept.size(); ++i)
                for (std::size_t j = i + 1; j < kept.size(); ++j)
                    EXPECT_LE(best(kept[i], kept[j]), 0.999) << program << " " << note;
        }
    }
}

// A bank has no round robins: it records one take of each note and says so.
TEST(RoundRobin, ABankKeepsOneTake) {
    testing::temporaryFolder folder;
    const std::string said = testing::dumpWithCli(
        testing::demoPluginPath(), folder,
        {"--from", "C3", "--to", "C4", "--step", "12", "--round-robin", "4", "--name", "Demo"});
    EXPECT_NE(said.find("A SoundFont bank has no round robins, so it keeps one take of each note."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("take 2"), std::string::npos) << said;
    testing::bankPlayer player(folder.file("Demo.sf2"));
    ASSERT_TRUE(player.loaded);
    EXPECT_GT(testing::levelDb(player.play(60, rate).left, rate / 4, rate / 2), -40.0);
}

} // namespace
} // namespace kelvanorix
