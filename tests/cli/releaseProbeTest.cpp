// A note's release as the plugin releases it when let go early: a fixture whose notes decay to
// silence while held and release in 0.2 s, dumped with a key-down longer than its decay, in
// this process and in workers, at two rates; every format's zones read back on their players'
// scales. A sustained fixture keeps the release its long note measured.

#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include "formatcheck/instrumentReaders.h"
#include "formatcheck/structureCheck.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

std::string sineFixture() {
    return testing::pluginFolder() + "/test/clap/fixtures.clap";
}

// The fixture's envelope while it lives (tests/plugins/sineVoices.h), for the programs the test
// starts.
class sineShape {
public:
    sineShape(const char* decayMs, const char* releaseMs) {
        setenv("KELVANORIX_SINE_DECAY_MS", decayMs, 1);
        setenv("KELVANORIX_SINE_RELEASE_MS", releaseMs, 1);
    }
    ~sineShape() {
        unsetenv("KELVANORIX_SINE_DECAY_MS");
        unsetenv("KELVANORIX_SINE_RELEASE_MS");
    }
    sineShape(const sineShape&) = delete;
    sineShape& operator=(const sineShape&) = delete;
};

// Every zone's release in seconds to fall 60 dB, read back from each instrument file of the
// dump, named by its file.
std::vector<std::pair<std::string, instrumentZone>> zonesIn(const testing::temporaryFolder& folder,
                                                            const std::string& base) {
    std::vector<std::pair<std::string, instrumentZone>> zones;
    for (const std::string& file : instrumentFilesIn(folder.path(), base)) {
        const std::string ending = file.substr(file.rfind('.') + 1);
        instrumentZones read;
        if (ending == "sf2")
            read = sf2Zones(file);
        else if (ending == "sfz")
            read = sfzZones(testing::readFile(file));
        else if (ending == "dspreset")
            read = dspresetZones(testing::readFile(file));
        else if (ending == "xpm")
            read = xpmZones(testing::readFile(file));
        else
            continue;
        EXPECT_EQ(read.problem, "") << file;
        for (const instrumentZone& zone : read.zones)
            zones.emplace_back(file, zone);
    }
    return zones;
}

struct releaseCase {
    const char* name;
    const char* decayMs; // the fixture's, while held; "0": sustained
    const char* releaseMs;
    bool looped;
    double release60;
};

TEST(ReleaseProbe, EveryFormatReleasesAsThePluginDoesWhenLetGoEarly) {
    const releaseCase cases[] = {
        {"a pluck that dies before its key-up", "600", "200", false, 0.2},
        {"a sustained pad", "0", "500", true, 0.5},
    };
    for (const releaseCase& c : cases)
        for (const char* rate : {"44100", "48000"})
            for (const bool inProcess : {true, false}) {
                const std::string what = std::string(c.name) + " at " + rate +
                                         (inProcess ? " in process" : " in workers");
                const sineShape shape(c.decayMs, c.releaseMs);
                testing::temporaryFolder folder;
                std::vector<std::string> options = {"--id",
                                                    "kelvanorix.fixture.sine",
                                                    "--from",
                                                    "C4",
                                                    "--to",
                                                    "E4",
                                                    "--step",
                                                    "4",
                                                    "--keydown-ms",
                                                    "3000",
                                                    "--loop",
                                                    "auto",
                                                    "--end-threshold",
                                                    "-60",
                                                    "--relative",
                                                    "--format",
                                                    "sf2,sfz,dspreset,xpm",
                                                    "--rate",
                                                    rate,
                                                    "--name",
                                                    "Sine"};
                if (inProcess)
                    options.push_back("--in-process");
                else
                    options.insert(options.end(), {"--jobs", "2"});
                testing::dumpWithCli(sineFixture(), folder, options);
                const auto zones = zonesIn(folder, "Sine");
                EXPECT_EQ(zones.size(), 8u) << what; // two notes in each of four formats
                for (const auto& [file, zone] : zones) {
                    ASSERT_TRUE(zone.release60) << what << " " << file;
                    EXPECT_NEAR(*zone.release60, c.release60, 0.2 * c.release60 + 0.02)
                        << what << " " << file << " " << zoneName(zone);
                    if (file.ends_with(".sf2"))
                        EXPECT_EQ(zone.loop.has_value(), c.looped) << what << " " << zoneName(zone);
                }
            }
}

// A note that decays 60 dB in 6 s while held, 30 dB down at the 3 s key-down, is held on with
// --loop auto until it has died 60 dB under its peak, as the README recommends, and plays whole;
// one that takes 30 s (a fading pad) is held to the longest key-down, 20 s, and plays once
// too, named so. Held 8 s in FluidSynth and sfizz each recorded note sounds within 3 dB of the
// plugin (the check's held 95th percentile over the audible part) and never falls silent before
// it; in this process and in workers, at two rates. (A note between them plays a neighbour
// pitched, its decay a semitone's worth faster: the check judges it, this test does not.)
TEST(ReleaseProbe, AHeldDecayingNoteSoundsAsLongAsThePlugins) {
    for (const char* decayMs : {"6000", "30000"})
        for (const char* rate : {"44100", "48000"})
            for (const bool inProcess : {true, false}) {
                const std::string what = std::string("decaying in ") + decayMs + " ms at " + rate +
                                         (inProcess ? " in process" : " in workers");
                const sineShape shape(decayMs, "200");
                testing::temporaryFolder folder;
                std::vector<std::string> arguments = {"dump",
                                                      sineFixture(),
                                                      "--id",
                                                      "kelvanorix.fixture.sine",
                                                      "--from",
                                                      "C4",
                                                      "--to",
                                                      "D4",
                                                      "--step",
                                                      "2",
                                                      "--keydown-ms",
                                                      "3000",
                                                      "--loop",
                                                      "auto",
                                                      "--end-threshold",
                                                      "-60",
                                                      "--relative",
                                                      "--format",
                                                      "sf2,sfz",
                                                      "--rate",
                                                      rate,
                                                      "--name",
                                                      "Sine",
                                                      "--out",
                                                      folder.path(),
                                                      "--check",
                                                      "--sfizz",
                                                      KELVANORIX_SFIZZ_RENDER};
                if (inProcess)
                    arguments.push_back("--in-process");
                else
                    arguments.insert(arguments.end(), {"--jobs", "2"});
                const testing::commandResult run = testing::cli(arguments);
                ASSERT_EQ(run.exitCode, 0) << what << run.err;
                EXPECT_NE(
                    run.err.find(
                        "These notes have no steady sustain to loop and play once: C-4, D-4."),
                    std::string::npos)
                    << what << run.err;
                const nlohmann::json report =
                    nlohmann::json::parse(testing::readFile(folder.file("Sine.check.json")));
                int judged = 0;
                for (const nlohmann::json& note : report["notes"]) {
                    if (!note["root"].get<bool>())
                        continue;
                    const std::string name = what + " " + note["format"].get<std::string>() + " " +
                                             note["note"].get<std::string>();
                    const nlohmann::json& hold = note["hold"];
                    ASSERT_TRUE(hold["heldP95Db"].is_number()) << name;
                    EXPECT_LE(hold["heldP95Db"].get<double>(), 3.0) << name;
                    EXPECT_TRUE(hold["stopsSoundingAt"].is_null()) << name;
                    ++judged;
                }
                EXPECT_EQ(judged, 4) << what; // two notes in each of two players
            }
}

// With release samples, a note that decays while held takes its release sample from the probe,
// let go after 0.3 s, and SFZ lowers it by the decay for the time held after that: a key let go
// at 0.3 s or at 2 s falls from the level the held note had come to, as the plugin's does, not
// 27 or 10 dB below it at the long note's key-up after 3 s. A pluck that died before its key-up
// has the probe's release sample too. A sustained note's release sample is its own from its
// key-up, as before. Decent Sampler takes the probe's sample with no decay.
TEST(ReleaseProbe, AReleaseSampleStartsWhereTheHeldNoteHadComeWhenLetGo) {
    struct shapeCase {
        const char* name;
        const char* decayMs;   // falls 60 dB over it while held
        double sampleStartsAt; // seconds into the long recording whose level it starts at
        double rtDecay;        // dB a second; 0: none
        bool played;           // by sfizz, let go at 0.3 s and at 2 s
    };
    const shapeCase cases[] = {{"a decaying note", "6000", 0.3, 10.0, true},
                               {"a pluck that dies before its key-up", "600", 0.3, 100.0, false},
                               {"a sustained note", "0", 3.0, 0.0, false}};
    const int rate = testing::testRate;
    const auto frame = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    const std::size_t window = frame(0.02);
    for (const shapeCase& c : cases)
        for (const bool inProcess : {true, false}) {
            const std::string what =
                std::string(c.name) + (inProcess ? " in process" : " in workers");
            const sineShape shape(c.decayMs, "2000");
            testing::temporaryFolder folder;
            std::vector<std::string> options = {"--id",
                                                "kelvanorix.fixture.sine",
                                                "--from",
                                                "C4",
                                                "--keydown-ms",
                                                "3000",
                                                "--format",
                                                "sfz,dspreset",
                                                "--release-samples",
                                                "--name",
                                                "Sine"};
            if (inProcess)
                options.push_back("--in-process");
            else
                options.insert(options.end(), {"--jobs", "2"});
            const std::string err = testing::dumpWithCli(sineFixture(), folder, options);
            const std::string samples = folder.path() + "/Sine/";
            const testing::stereo held = testing::readWav(samples + "Sine_C-4.wav");
            const testing::stereo release = testing::readWav(samples + "Sine_C-4_release.wav");
            ASSERT_GT(held.left.size(), frame(c.sampleStartsAt + 0.05)) << what;
            ASSERT_GT(release.left.size(), frame(0.1)) << what;
            // Its first 10 ms past its 6 ms fade-in, the held note's last 10 ms before that key-up.
            const std::size_t close = frame(0.01);
            EXPECT_NEAR(testing::levelDb(release, frame(0.006), close),
                        testing::levelDb(held, frame(c.sampleStartsAt - 0.01), close), 1.5)
                << what;
            const std::string sfz = testing::readFile(folder.path() + "/Sine.sfz");
            const std::size_t decay = sfz.find("rt_decay=");
            EXPECT_EQ(decay != std::string::npos, c.rtDecay > 0.0) << what << "\n" << sfz;
            if (decay != std::string::npos)
                EXPECT_NEAR(std::stod(sfz.substr(decay + 9)), c.rtDecay, 0.05 * c.rtDecay) << what;
            EXPECT_EQ(err.find("cannot make a release sample quieter") != std::string::npos, true)
                << what << err;
            const instrumentZones ds =
                dspresetZones(testing::readFile(folder.path() + "/Sine.dspreset"));
            EXPECT_EQ(ds.problem, "") << what;
            ASSERT_EQ(ds.zones.size(), 2u) << what;
            EXPECT_TRUE(ds.zones[1].releaseTrigger) << what;
            EXPECT_EQ(ds.zones[1].sample, "Sine_C-4_release.wav") << what;
            if (!c.played)
                continue;
            // The player's key-ups: the level 10 to 30 ms before each, and 40 to 60 ms after,
            // when the recording's own region has given way and the release has fallen 1.5 dB.
            for (const double keyUp : {0.3, 2.0}) {
                const testing::stereo played =
                    testing::playSfz(folder.path() + "/Sine.sfz", 60,
                                     static_cast<int>(frame(keyUp)), static_cast<int>(frame(1.0)));
                ASSERT_GT(played.left.size(), frame(keyUp + 0.1)) << what;
                const double before = testing::levelDb(played, frame(keyUp - 0.03), window);
                const double after = testing::levelDb(played, frame(keyUp + 0.04), window);
                EXPECT_NEAR(after, before - 1.5, 2.0) << what << ", let go at " << keyUp << " s";
            }
        }
}

// amsynth's Bells die away within a 10 s key-down; let go after 0.3 s they ring on for 2 s. The
// bank falls as the plugin's tap does, as the check judges it.
TEST(ReleaseProbe, ABellDumpedWithALongKeyDownReleasesAsThePluginsTap) {
    testing::temporaryFolder folder;
    const testing::commandResult run =
        testing::cli({"dump", "/usr/lib/vst/amsynth_vst.so", "--program", "Bells", "--from", "C4",
                      "--keydown-ms", "10000", "--loop", "auto", "--end-threshold", "-60",
                      "--relative", "--name", "bells", "--out", folder.path(), "--check"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("  releaseTap    ok   1 of 1 pass"), std::string::npos) << run.err;
}

} // namespace
} // namespace kelvanorix
