// Banks of real amsynth programs played in FluidSynth as a musician plays them, measured against
// the WAV files of the same recordings: each velocity layer at its recorded level, programs
// past 127 reached by bank and program change, sustained sounds that hold on a long key and
// release as the plugin did.

#include "record/noteNames.h"
#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::bankPlayer;
using testing::levelDb;
using testing::stereo;
constexpr int rate = testing::testRate;
const std::string amsynth = "/usr/lib/vst/amsynth_vst.so";

// Runs kelvanorix-cli dump on amsynth in two workers into folder; answers stderr.
std::string dump(const testing::temporaryFolder& folder, std::vector<std::string> options) {
    options.insert(options.end(), {"--jobs", "2"});
    return testing::dumpWithCli(amsynth, folder, options);
}

// The same dump as a bank and as WAV files; answers what the bank's said.
std::string dumpBoth(const testing::temporaryFolder& folder,
                     const std::vector<std::string>& options) {
    const std::string said = dump(folder, options);
    std::vector<std::string> wav = options;
    wav.insert(wav.end(), {"--format", "wav"});
    dump(folder, wav);
    return said;
}

// Both channels' level over [from, from + n), in decibels.
double level(const stereo& x, std::size_t from, std::size_t n) {
    return levelDb(x, from, n);
}

// Where the dumps let the key go after --keydown-ms 3000: the first block of 64 frames past it.
constexpr int keyUp = 2068 * 64;

// FluidSynth plays a recording a little louder than the file holds it (about 1.3 dB: its pan
// law); what must hold is the same difference for every layer and program.
constexpr double playerGain = 1.3;

// With velocity layers, each layer plays at the level it was recorded at, at the top of its
// range, not a second time softened by the player's velocity curve; with velocity tracking off,
// softer velocities in a layer play that layer at the same level.
TEST(PlaysAsRecorded, EachVelocityLayerAtItsRecordedLevel) {
    testing::temporaryFolder folder;
    dumpBoth(folder, {"--program", "2834", "--from", "C4", "--velocities", "30,70,110,127",
                      "--name", "Pad"});
    bankPlayer player(folder.file("Pad.sf2"));
    ASSERT_TRUE(player.loaded);
    for (const int velocity : {30, 70, 110, 127}) {
        const stereo recorded =
            testing::readWav(folder.file("Pad_C-4_v" + std::to_string(velocity) + ".wav"));
        const double own = level(recorded, rate / 2, rate / 2) + playerGain;
        EXPECT_NEAR(level(player.play(60, rate, velocity), rate / 2, rate / 2), own, 0.5)
            << "velocity " << velocity;
    }
    testing::temporaryFolder flat;
    dump(flat, {"--program", "2834", "--from", "C4", "--velocities", "30,70,110,127",
                "--velocity-tracking", "off", "--name", "Pad"});
    bankPlayer flatPlayer(flat.file("Pad.sf2"));
    EXPECT_NEAR(level(flatPlayer.play(60, rate, 1), rate / 2, rate / 2),
                level(flatPlayer.play(60, rate, 30), rate / 2, rate / 2), 1.0)
        << "velocity 1 plays the lowest layer as recorded";
}

// Programs past 127 are presets of the banks above 0: a bank select and a program change play
// each, and each sounds as its own recording.
TEST(PlaysAsRecorded, ProgramsPast127ByBankAndProgramChange) {
    testing::temporaryFolder folder;
    dumpBoth(folder, {"--programs", "2834,2987", "--from", "C4", "--name", "Two"});
    bankPlayer player(folder.file("Two.sf2"));
    ASSERT_TRUE(player.loaded);
    const struct {
        int program;
        const char* file;
    } rows[] = {{2834, "Tubular Pad_C-4.wav"}, {2987, "Warm Strings_C-4.wav"}};
    for (const auto& r : rows) {
        const stereo own = testing::readWav(folder.file(r.file));
        const stereo played = player.play(60, rate, 127, r.program);
        EXPECT_NEAR(level(played, rate / 2, rate / 2), level(own, rate / 2, rate / 2) + playerGain,
                    0.5)
            << "program " << r.program;
    }
}

// The church organ loops on a long key, and let go at any moment, at the recorded key-up or in
// the middle of its loop, it falls as the recording does after its key-up instead of playing
// its loop out: a quarter to half a second later it is at least 10 dB below its held level, as
// the plugin's own release is (about 15 dB).
TEST(PlaysAsRecorded, ALoopedOrganReleasesAsRecorded) {
    testing::temporaryFolder folder;
    dumpBoth(folder, {"--program", "3464", "--from", "C4", "--keydown-ms", "3000", "--loop", "auto",
                      "--name", "Organ"});
    const stereo recorded = testing::readWav(folder.file("Organ_C-4.wav"));
    bankPlayer player(folder.file("Organ.sf2"));
    ASSERT_TRUE(player.loaded);
    const double heldLevel = level(recorded, 2 * rate, rate / 2);
    const double ownFall = heldLevel - level(recorded, keyUp + rate / 4, rate / 4);
    EXPECT_GT(ownFall, 10.0);
    for (const int letGo : {keyUp, keyUp - rate / 3, 2 * rate + rate / 7}) {
        const stereo released = player.play(60, letGo, 127, 0, rate);
        const double fall = level(released, static_cast<std::size_t>(letGo - rate / 2), rate / 2) -
                            level(released, static_cast<std::size_t>(letGo + rate / 4), rate / 4);
        EXPECT_GT(fall, 10.0) << "let go at " << static_cast<double>(letGo) / rate << " s";
    }
    const stereo held = player.play(60, 8 * rate);
    const double sustain = level(recorded, 2 * rate, rate) + playerGain;
    for (int from = rate; from + rate / 2 <= 8 * rate; from += rate / 2)
        EXPECT_NEAR(level(held, static_cast<std::size_t>(from), rate / 2), sustain, 3.0)
            << "held, at " << static_cast<double>(from) / rate << " s";
}

// The largest step between two frames of either channel over [from, from + n): a click at a
// loop's seam shows as a step no frame of the recording takes.
double largestStep(const stereo& x, std::size_t from, std::size_t n) {
    double largest = 0.0;
    for (const std::vector<float>* channel : {&x.left, &x.right})
        for (std::size_t i = from + 1; i < from + n && i < channel->size(); ++i)
            largest =
                std::max(largest, std::abs(static_cast<double>((*channel)[i]) - (*channel)[i - 1]));
    return largest;
}

// Ten sustained amsynth programs (pads, strings, choirs, an organ) dumped at C2..C6 every
// fourth note with a 3 s key-down: at least 95% of the recordings loop, and held 8 s in
// FluidSynth at least 95% stay within 6 dB of the recording (of its own level while it lasts,
// of its level at the key-up after that), none with a click at the seam.
TEST(PlaysAsRecorded, TenSustainedProgramsLoopAndHold) {
    const struct {
        int number;
        const char* name;
    } programs[] = {{2834, "Tubular Pad"},   {2987, "Warm Strings"}, {3464, "Church Organ"},
                    {2009, "HolyChoir1"},    {1797, "SweetStrings"}, {951, "Paddy"},
                    {664, "Choirlike"},      {162, "WowPad"},        {953, "CasioStrings"},
                    {2860, "Orchestral Pad"}};
    std::string numbers;
    for (const auto& p : programs)
        numbers += (numbers.empty() ? "" : ",") + std::to_string(p.number);
    testing::temporaryFolder folder;
    const std::string said =
        dumpBoth(folder, {"--programs", numbers, "--from", "C2", "--to", "C6", "--step", "4",
                          "--keydown-ms", "3000", "--loop", "auto", "--name", "Ten"});
    bankPlayer player(folder.file("Ten.sf2"));
    ASSERT_TRUE(player.loaded);

    const std::vector<int> notes = {36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84};
    const int recordings = static_cast<int>(std::size(programs) * notes.size());
    // The last line counts them: "...; 2 without a loop".
    int unlooped = 0;
    if (const std::size_t at = said.find(" without a loop"); at != std::string::npos)
        unlooped = std::atoi(said.c_str() + said.rfind(' ', at - 1) + 1);
    const auto noteName = [](int note) {
        return std::string(noteNames[static_cast<std::size_t>(note)].data());
    };
    int held = 0;
    int clicks = 0;
    constexpr std::size_t window = rate / 2;
    for (const auto& p : programs)
        for (const int note : notes) {
            const stereo recorded =
                testing::readWav(folder.file(std::string(p.name) + "_" + noteName(note) + ".wav"));
            const stereo played = player.play(note, 8 * rate, 127, p.number);
            const double gain = level(played, window, window) - level(recorded, window, window);
            const double atKeyUp = level(recorded, 5 * window, window);
            double worst = 0.0;
            for (std::size_t from = window; from + window <= 8 * rate; from += window) {
                const double own =
                    from + window <= 3 * rate ? level(recorded, from, window) : atKeyUp;
                worst = std::max(worst, std::abs(level(played, from, window) - gain - own));
            }
            held += worst <= 6.0;
            const double step = largestStep(played, 3 * rate, 5 * rate) / std::pow(10.0, gain / 20);
            const bool click =
                step > 2 * largestStep(recorded, rate / 5, 3 * rate - rate / 5) + 1e-3;
            clicks += click;
            EXPECT_FALSE(click) << p.name << " " << noteName(note);
        }
    EXPECT_GE(recordings - unlooped, recordings * 95 / 100) << said;
    EXPECT_GE(held, recordings * 95 / 100);
    EXPECT_EQ(clicks, 0);
}

// The mean of x over [from, from + n).
double meanOf(const std::vector<float>& x, std::size_t from, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + n; ++i)
        sum += x[i];
    return sum / static_cast<double>(n);
}

// The church organ carries a DC offset of about -20 dBFS: the dump names it, and --remove-dc
// takes it away while the sound keeps its level. Its tail, cut by the default end threshold
// while still well above -60 dB below its peak, is named too; an end threshold relative to the
// note keeps it, and the dump's last line counts what it named.
TEST(PlaysAsRecorded, TheOrgansOffsetAndTailAreNamedAndCanBeKept) {
    testing::temporaryFolder folder;
    const std::string plain = dump(folder, {"--program", "Church Organ", "--from", "C4", "--format",
                                            "wav", "--name", "Plain"});
    EXPECT_NE(plain.find("These notes carry a DC offset: C-4 (-2"), std::string::npos) << plain;
    EXPECT_NE(plain.find("tails still sounded less than 60 dB below their peak: C-4."),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find("Wrote 2 files to " + folder.path() + " in "), std::string::npos);
    EXPECT_NE(plain.find(" s; 1 with a tail cut, 1 with a DC offset.\n"), std::string::npos)
        << plain;
    const std::string kept =
        dump(folder, {"--program", "Church Organ", "--from", "C4", "--format", "wav", "--name",
                      "Kept", "--remove-dc", "--end-threshold", "-60", "--relative"});
    EXPECT_EQ(kept.find("DC offset"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("tails"), std::string::npos) << kept;

    const stereo offset = testing::readWav(folder.file("Plain_C-4.wav"));
    const stereo clean = testing::readWav(folder.file("Kept_C-4.wav"));
    const std::size_t from = rate / 4;
    const std::size_t n = rate / 2;
    EXPECT_GT(std::abs(meanOf(offset.left, from, n)), 0.05);
    for (const std::vector<float>* channel : {&clean.left, &clean.right})
        EXPECT_LT(std::abs(meanOf(*channel, from, n)), 0.003);
    // What is left once the offset is gone is the same sound at the same level.
    std::vector<float> centred = offset.left;
    const double mean = meanOf(offset.left, from, n);
    for (float& value : centred)
        value = static_cast<float>(value - mean);
    EXPECT_NEAR(levelDb(clean.left, from, n), levelDb(centred, from, n), 0.2);
    EXPECT_GT(clean.left.size(), offset.left.size() + rate / 10) << "the tail is kept";
}

} // namespace
} // namespace kelvanorix
