// Instruments judged as a producer judges them: the plugin's own recording of a short tap and
// of a long hold against the bank dumped as the README recommends, played the same way in
// FluidSynth, note by note: how soon each falls silent after the key-up, and whether a held
// note keeps sounding as the plugin does. Real plugins of both formats: amsynth (VST 2), Calf
// Organ and padthv1 (LV2).

#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include "record/noteNames.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::bankPlayer;
using testing::levelDb;
using testing::stereo;
constexpr int rate = testing::testRate;
const std::string amsynth = "/usr/lib/vst/amsynth_vst.so";
const std::string calfOrgan = "http://calf.sourceforge.net/plugins/Organ";
const std::string padthv1 = "http://padthv1.sourceforge.net/lv2";
const std::string kars = "/usr/lib/lv2/Kars.lv2";
const std::string zynAddSubFx = "http://zynaddsubfx.sourceforge.net";

std::string noteName(int note) {
    return noteNames[static_cast<std::size_t>(note)].data();
}

// The plugin's own recording of note held for seconds, with 6 s after it.
stereo playedByThePlugin(const std::string& plugin, int program, int note, double seconds) {
    testing::temporaryFolder folder;
    const auto ms = static_cast<long>(seconds * 1000);
    testing::dumpWithCli(plugin, folder,
                         {"--program", std::to_string(program), "--from", std::to_string(note),
                          "--format", "wav", "--keydown-ms", std::to_string(ms), "--no-detect-end",
                          "--note-ms", std::to_string(ms + 6000), "--name", "own"});
    return testing::readWav(folder.file("own_" + noteName(note) + ".wav"));
}

// The bank the README recommends for an instrument to play: loops, tails kept to -60 dB.
// Answers what the dump said.
std::string dumpBank(const std::string& plugin, int program, const std::vector<int>& notes,
                     const testing::temporaryFolder& folder) {
    return testing::dumpWithCli(plugin, folder,
                                {"--program", std::to_string(program), "--from",
                                 std::to_string(notes.front()), "--to",
                                 std::to_string(notes.back()), "--step",
                                 std::to_string(notes.size() > 1 ? notes[1] - notes[0] : 1),
                                 "--keydown-ms", "3000", "--loop", "auto", "--end-threshold", "-60",
                                 "--relative", "--name", "bank", "--jobs", "2"});
}

// How long x takes to fall 20 dB below its level just before keyUp (in 10 ms windows).
double fallSeconds(const stereo& x, int keyUp) {
    constexpr int window = rate / 100;
    const double before = levelDb(x, static_cast<std::size_t>(keyUp - 5 * window), 5 * window);
    for (int at = keyUp; at + window <= static_cast<int>(x.left.size()); at += window)
        if (levelDb(x, static_cast<std::size_t>(at), window) < before - 20.0)
            return static_cast<double>(at - keyUp) / rate;
    return static_cast<double>(x.left.size() - static_cast<std::size_t>(keyUp)) / rate;
}

// Whether an instrument falls 20 dB in played seconds where the plugin took own: within 1.5
// times and a tenth of a second, either way.
void expectFallsLike(double played, double own, const std::string& what) {
    EXPECT_LE(played, 1.5 * own + 0.1) << what;
    EXPECT_GE(played, (own - 0.1) / 1.5) << what;
}

// After a tap of 0.3 s and after a hold of 8 s, every note of the bank falls 20 dB within 1.5
// times the plugin's time and a tenth of a second, either way: no organ rings on for seconds
// after a staccato note, no choir is cut short.
TEST(PlaysLikeThePlugin, ReleasesFallAsThePluginsDo) {
    const struct {
        const std::string& plugin;
        int program;
        const char* name;
        std::vector<int> notes;
    } programs[] = {
        {amsynth, 2009, "HolyChoir1", {48, 60}},
        {amsynth, 1797, "SweetStrings", {60}},
        {calfOrgan, 20, "Std Jimmy", {60, 72}},
    };
    for (const auto& p : programs) {
        testing::temporaryFolder folder;
        dumpBank(p.plugin, p.program, p.notes, folder);
        bankPlayer player(folder.file("bank.sf2"));
        ASSERT_TRUE(player.loaded) << p.name;
        for (const int note : p.notes)
            for (const double held : {0.3, 8.0}) {
                const auto keyUp = static_cast<int>(held * rate);
                const double own =
                    fallSeconds(playedByThePlugin(p.plugin, p.program, note, held), keyUp);
                const double bank =
                    fallSeconds(player.play(note, keyUp, 127, p.program, 6 * rate), keyUp);
                expectFallsLike(bank, own,
                                std::string(p.name) + " " + std::to_string(note) + " held " +
                                    std::to_string(held));
            }
    }
}

// SFZ played in sfizz falls as the plugin does too, by its release envelope or, with
// --release-samples, by the recorded release that a key-up starts (its region crossfading into
// it); a Decent Sampler instrument gets the release samples as a group the key-up triggers.
TEST(PlaysLikeThePlugin, SfzReleasesByEnvelopeOrRecordedRelease) {
    constexpr int holyChoir = 2009;
    const int note = 60;
    for (const bool releaseSamples : {false, true}) {
        testing::temporaryFolder folder;
        std::vector<std::string> options = {"--program",
                                            std::to_string(holyChoir),
                                            "--from",
                                            std::to_string(note),
                                            "--format",
                                            "sfz",
                                            "--keydown-ms",
                                            "3000",
                                            "--loop",
                                            "auto",
                                            "--end-threshold",
                                            "-60",
                                            "--relative",
                                            "--name",
                                            "choir"};
        if (releaseSamples)
            options.push_back("--release-samples");
        testing::dumpWithCli(amsynth, folder, options);
        const std::string sfz = testing::readFile(folder.file("choir.sfz"));
        EXPECT_EQ(sfz.find("trigger=release") != std::string::npos, releaseSamples) << sfz;
        EXPECT_EQ(std::filesystem::exists(folder.file("choir/choir_C-4_release.wav")),
                  releaseSamples);
        for (const double held : {0.3, 8.0}) {
            const auto keyUp = static_cast<int>(held * rate);
            const double own =
                fallSeconds(playedByThePlugin(amsynth, holyChoir, note, held), keyUp);
            const stereo played = testing::playSfz(folder.file("choir.sfz"), note, keyUp, 6 * rate);
            ASSERT_GT(played.left.size(), static_cast<std::size_t>(keyUp + rate));
            const double sfzFall = fallSeconds(played, keyUp);
            expectFallsLike(sfzFall, own,
                            "held " + std::to_string(held) +
                                (releaseSamples ? ", release samples" : ", envelope"));
        }
    }
    testing::temporaryFolder folder;
    testing::dumpWithCli(amsynth, folder,
                         {"--program", std::to_string(holyChoir), "--from", "C4", "--to", "C5",
                          "--step", "12", "--format", "dspreset", "--keydown-ms", "3000", "--loop",
                          "auto", "--release-samples", "--name", "choir"});
    const std::string preset = testing::readFile(folder.file("choir.dspreset"));
    const std::size_t group = preset.find("<group name=\"choir release\" trigger=\"release\"");
    ASSERT_NE(group, std::string::npos) << preset;
    for (const char* file : {"choir/choir_C-4_release.wav", "choir/choir_C-5_release.wav"}) {
        EXPECT_NE(preset.find(std::string("path=\"") + file + "\"", group), std::string::npos)
            << file;
        EXPECT_TRUE(std::filesystem::exists(folder.file(file))) << file;
    }
}

// DreamyPad01's tremolo takes about 5 s to come round, longer than the key-down: its notes are
// held on until they loop over whole periods, so that held 8 s the bank never falls silent and
// stays, window by window, within 3 dB of the plugin (its 95th percentile).
TEST(PlaysLikeThePlugin, ASlowPadKeepsSoundingWhileHeld) {
    constexpr int dreamyPad = 1436;
    const std::vector<int> notes = {48, 60};
    testing::temporaryFolder folder;
    const std::string said = dumpBank(amsynth, dreamyPad, notes, folder);
    // Looped, if only over their longest clean stretch: a tremolo's swing is no decay.
    EXPECT_EQ(said.find("play once"), std::string::npos) << said;
    bankPlayer player(folder.file("bank.sf2"));
    ASSERT_TRUE(player.loaded);
    constexpr std::size_t window = rate / 5;
    for (const int note : notes) {
        const stereo own = playedByThePlugin(amsynth, dreamyPad, note, 8.0);
        const stereo bank = player.play(note, 8 * rate, 127, dreamyPad);
        // The player's own gain, from the first two seconds.
        const double gain = levelDb(bank, window, 9 * window) - levelDb(own, window, 9 * window);
        std::vector<double> apart;
        for (std::size_t at = window; at + window <= 8 * rate; at += window)
            apart.push_back(std::abs(levelDb(bank, at, window) - gain - levelDb(own, at, window)));
        std::sort(apart.begin(), apart.end());
        EXPECT_LT(apart.back(), 20.0) << note << ": the bank fell silent while held";
        EXPECT_LE(apart[apart.size() * 95 / 100], 3.0) << note;
    }
}

// Kars's low strings decay for as long as they are held, ever more slowly: at the key-down
// about a dB a second, half that by the time it is let go, where a loop of a second or two
// looks steady. None of them loops, the dump says they play once, and held 8 s the bank keeps
// falling as the plugin does. A sustained amsynth pad still loops on every note.
TEST(PlaysLikeThePlugin, ADecayingStringPlaysOnceAndAPadStillLoops) {
    const std::vector<int> low = {36, 39, 42};
    testing::temporaryFolder folder;
    const std::string said = dumpBank(kars, 0, low, folder);
    EXPECT_NE(said.find("These notes have no steady sustain to loop and play once: C-2, D#2, F#2."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("loops from"), std::string::npos) << said;
    bankPlayer player(folder.file("bank.sf2"));
    ASSERT_TRUE(player.loaded);
    for (const int note : low) {
        const stereo own = playedByThePlugin(kars, 0, note, 8.0);
        const stereo bank = player.play(note, 8 * rate, 127);
        const auto fall = [](const stereo& x) {
            return levelDb(x, 2 * rate, rate) - levelDb(x, 7 * rate, rate);
        };
        EXPECT_GT(fall(own), 1.0) << noteName(note);
        EXPECT_GT(fall(bank), fall(own) - 0.75) << noteName(note);
    }

    constexpr int warmStrings = 2987;
    testing::temporaryFolder pad;
    const std::string padSaid = dumpBank(amsynth, warmStrings, {36, 48, 60}, pad);
    EXPECT_EQ(padSaid.find("play once"), std::string::npos) << padSaid;
    for (const char* note : {"C-2", "C-3", "C-4"})
        EXPECT_NE(padSaid.find(std::string(note) + ": peak"), std::string::npos) << padSaid;
    std::size_t loops = 0;
    for (std::size_t at = padSaid.find("loops from"); at != std::string::npos;
         at = padSaid.find("loops from", at + 1))
        ++loops;
    EXPECT_EQ(loops, 3u) << padSaid;
}

// A piano's and a plucked string's notes, dumped as the README recommends, decay for longer
// than the 3 s key-down: each is held on until it has died 60 dB under its peak, so held 8 s
// in FluidSynth (the check's hold) no key of the bank falls silent while the plugin still
// sounds, and it keeps near the plugin's level all the way (held, it stopped at 3 s and lay
// 58 to 98 dB from it). Neither plugin plays a note the same twice (Kars plucks noise,
// ZynAddSubFX starts its oscillators at random phases), so two takes lie up to 15 dB apart
// late in the decay: the check's 3 dB is not asked of them.
TEST(PlaysLikeThePlugin, AHeldPianoOrStringSoundsAsLongAsThePlugins) {
    const struct {
        const std::string& plugin;
        const char* program;
        const char* from;
        const char* to;
        const char* step;
    } banks[] = {
        {kars, "0", "A3", "C4", "3"},
        {zynAddSubFx, "Collection: 0112-Soft Piano1", "C2", "C4", "12"},
    };
    for (const auto& b : banks) {
        testing::temporaryFolder folder;
        const testing::commandResult run =
            testing::cli({"dump",         b.plugin,     "--program", b.program, "--from",
                          b.from,         "--to",       b.to,        "--step",  b.step,
                          "--keydown-ms", "3000",       "--loop",    "auto",    "--end-threshold",
                          "-60",          "--relative", "--name",    "bank",    "--out",
                          folder.path(),  "--jobs",     "2",         "--check"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("  stopsSounding ok "), std::string::npos) << run.err;
        const nlohmann::json report =
            nlohmann::json::parse(testing::readFile(folder.file("bank.check.json")));
        ASSERT_FALSE(report["notes"].empty()) << b.program;
        for (const nlohmann::json& note : report["notes"]) {
            const std::string name = b.program + (" " + note["note"].get<std::string>());
            const nlohmann::json& hold = note["hold"];
            EXPECT_TRUE(hold["stopsSoundingAt"].is_null()) << name;
            ASSERT_TRUE(hold["heldP95Db"].is_number()) << name;
            EXPECT_LT(hold["heldP95Db"].get<double>(), 20.0) << name;
        }
    }
}

// padthv1 draws with Qt, which aborts without a display unless it is given another platform,
// and builds its tables in the background after loading, giving silence or undefined values
// meanwhile: without a display, every note of a dump sounds and the dump ends well.
TEST(PlaysLikeThePlugin, APluginThatWarmsUpWithoutADisplay) {
    const std::string display = testing::environmentValue("DISPLAY");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::temporaryFolder folder;
    const std::string said =
        testing::dumpWithCli(padthv1, folder,
                             {"--from", "C3", "--to", "C5", "--step", "12", "--format", "wav",
                              "--keydown-ms", "500", "--name", "pad", "--jobs", "2"});
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(said.find("silent"), std::string::npos) << said;
    EXPECT_EQ(said.find("undefined"), std::string::npos) << said;
    for (const int note : {48, 60, 72}) {
        const stereo sound = testing::readWav(folder.file("pad_" + noteName(note) + ".wav"));
        EXPECT_GT(levelDb(sound, rate / 10, rate / 5), -40.0) << noteName(note);
    }
}

} // namespace
} // namespace kelvanorix
