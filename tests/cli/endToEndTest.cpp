// A range dumped through kelvanorix-cli, once as WAV files and once as a bank: the WAV files
// read back through libsndfile, and FluidSynth playing each recorded key of the bank gives that
// note's recording, across the whole keyboard split.

#include "record/noteNames.h"
#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::bankPlayer;
using recording = testing::stereo;
constexpr int rate = testing::testRate;

// Dumps C3..C4 of a plugin both ways and compares what FluidSynth plays with the WAV files.
void dumpBothWaysAndCompare(const std::string& plugin, const std::vector<std::string>& timing) {
    testing::temporaryFolder folder;
    std::vector<std::string> common = {"dump", plugin,   "--from", "C3",    "--to",
                                       "C4",   "--name", "Take",   "--out", folder.path()};
    common.insert(common.end(), timing.begin(), timing.end());
    std::vector<std::string> wav = common;
    wav.insert(wav.end(), {"--format", "wav"});
    const auto wavRun = testing::runProgram("kelvanorix-cli", wav);
    ASSERT_EQ(wavRun.exitCode, 0) << wavRun.err;
    const auto bankRun = testing::runProgram("kelvanorix-cli", common);
    ASSERT_EQ(bankRun.exitCode, 0) << bankRun.err;
    EXPECT_EQ(bankRun.out, folder.file("Take.sf2") + "\n" + folder.file("Take.fxp") + "\n");

    std::vector<recording> recordings;
    for (int note = 48; note <= 60; ++note)
        recordings.push_back(testing::readWav(folder.file(
            std::string("Take_") + noteNames[static_cast<std::size_t>(note)].data() + ".wav")));
    bankPlayer player(folder.file("Take.sf2"));
    ASSERT_TRUE(player.loaded);
    for (int k = 0; k < 13; ++k) {
        const recording& own = recordings[static_cast<std::size_t>(k)];
        const int frames = static_cast<int>(std::min<std::size_t>(own.left.size(), rate)) - 256;
        ASSERT_GT(frames, 1000);
        const recording played = player.play(48 + k, frames + 256);
        const double left =
            testing::bestCorrelation(played.left.data(), own.left.data(), frames, 64);
        const double right =
            testing::bestCorrelation(played.right.data(), own.right.data(), frames, 64);
        EXPECT_GT(left, 0.9) << "key " << 48 + k;
        EXPECT_GT(right, 0.9) << "key " << 48 + k;
        // The neighbour's recording, a semitone away, fits far worse: the pitch is right.
        const recording& neighbour = recordings[static_cast<std::size_t>(k == 12 ? 11 : k + 1)];
        const int shared = std::min(frames, static_cast<int>(neighbour.left.size()) - 256);
        EXPECT_LT(testing::bestCorrelation(played.left.data(), neighbour.left.data(), shared, 64),
                  left - 0.2)
            << "key " << 48 + k;
    }
}

TEST(EndToEnd, DemoInstrument) {
    dumpBothWaysAndCompare(testing::demoPluginPath(), {"--program", "1"});
}

TEST(EndToEnd, Amsynth) {
    dumpBothWaysAndCompare(
        "/usr/lib/vst/amsynth_vst.so",
        {"--no-detect-end", "--keydown-ms", "400", "--note-ms", "700", "--velocity", "100"});
}

} // namespace
} // namespace kelvanorix
