// The check from the command line: a dump's instruments played by FluidSynth beside the plugin,
// its summary on the terminal, its report read back and its figures measured again here, with
// FluidSynth and our own measures of the test's support.

#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvanorix {
namespace {

using testing::bankPlayer;
using testing::levelDb;
constexpr int rate = testing::testRate;

std::string sineFixture() {
    return testing::pluginFolder() + "/test/clap/fixtures.clap";
}

nlohmann::json reportIn(const testing::temporaryFolder& folder, const std::string& base) {
    return nlohmann::json::parse(testing::readFile(folder.file(base + ".check.json")));
}

const nlohmann::json& noteOf(const nlohmann::json& report, int key) {
    for (const nlohmann::json& note : report["notes"])
        if (note["key"] == key && note["format"] == "sf2")
            return note;
    throw std::runtime_error("no note " + std::to_string(key));
}

// How long x takes after keyUp to fall dropDb below its level in the 10 ms window before.
double fallOf(const std::vector<float>& x, std::size_t keyUp, double dropDb) {
    constexpr std::size_t window = rate / 100;
    const std::size_t first = keyUp / window + 1;
    const double before = levelDb(x, (first - 1) * window, window);
    for (std::size_t w = first; (w + 1) * window <= x.size(); ++w)
        if (levelDb(x, w * window, window) <= before - dropDb)
            return static_cast<double>(w - first + 1) * 0.01;
    return -1.0;
}

TEST(CliCheck, ABankThatPlaysLikeItsPluginPassesAndItsReportAgreesWithFluidSynth) {
    testing::temporaryFolder folder;
    const std::vector<std::string> arguments = {"dump",     sineFixture(),
                                                "--id",     "kelvanorix.fixture.sine",
                                                "--from",   "C4",
                                                "--to",     "E4",
                                                "--step",   "4",
                                                "--loop",   "auto",
                                                "--format", "sf2,sfz,dspreset",
                                                "--name",   "Sine",
                                                "--out",    folder.path(),
                                                "--jobs",   "2",
                                                "--check",  "--check-strict",
                                                "--sfizz",  KELVANORIX_SFIZZ_RENDER};
    const testing::commandResult run = testing::cli(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("check Sine.sf2 (FluidSynth "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("  releaseTap    ok   3 of 3 pass; worst "), std::string::npos)
        << run.err;
    // Its notes loop, and every wrap is judged, in both players.
    EXPECT_NE(run.err.find("  loopClicks    ok   3 of 3 pass; worst "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("check skipped dspreset: no player here; checked against the "
                           "instrument map"),
              std::string::npos)
        << run.err;
    const nlohmann::json report = reportIn(folder, "Sine");
    EXPECT_EQ(report["instrument"], "Sine.sf2");
    ASSERT_EQ(report["played"].size(), 2u);
    EXPECT_EQ(report["played"][0]["format"], "sf2");
    EXPECT_EQ(report["played"][1]["format"], "sfz");
    EXPECT_EQ(report["played"][1]["player"], "sfizz_render");
    EXPECT_NE(run.err.find("check Sine.sfz (sfizz_render):"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("freewheeling"), std::string::npos) << run.err;
    EXPECT_EQ(report["skipped"][0]["format"], "dspreset");
    for (const nlohmann::json& c : report["criteria"])
        EXPECT_EQ(c["passed"], c["checked"]) << c.dump();
    ASSERT_EQ(report["notes"].size(), 6u); // C-4, D-4 between the roots, E-4; of each format
    for (const nlohmann::json& note : report["notes"]) {
        ASSERT_TRUE(note["loop"].is_object()) << note["note"];
        EXPECT_LT(note["loop"]["startSeconds"], note["loop"]["endSeconds"]);
        EXPECT_LE(note["loop"]["clickDb"].get<double>(), report["tolerances"]["loopClickDb"]);
        EXPECT_TRUE(note["verdicts"]["loopClicks"]);
    }

    // The same notes rendered by the fluidsynth command line and read through libsndfile: the
    // release's fall, the step between velocities; the pitch, played here.
    bankPlayer bank(folder.file("Sine.sf2"));
    ASSERT_TRUE(bank.loaded);
    bank.channelVolume = 100; // as the check plays it: as a fresh player does
    const nlohmann::json& c4 = noteOf(report, 60);
    const auto tapFrames = static_cast<int>(std::lround(c4["tap"]["seconds"].get<double>() * rate));
    const testing::stereo tap = testing::renderBank(folder.file("Sine.sf2"), 60, tapFrames, rate);
    ASSERT_GE(tap.left.size(), static_cast<std::size_t>(tapFrames + rate / 2));
    std::vector<float> mono(tap.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (tap.left[i] + tap.right[i]);
    EXPECT_NEAR(c4["tap"]["release20"]["instrument"].get<double>(),
                fallOf(mono, static_cast<std::size_t>(tapFrames), 20.0), 0.011);
    EXPECT_NEAR(c4["tap"]["release60"]["instrument"].get<double>(),
                fallOf(mono, static_cast<std::size_t>(tapFrames), 60.0), 0.011);
    const nlohmann::json& velocities = c4["velocities"];
    const nlohmann::json& soft = velocities[8]; // 65
    const nlohmann::json& loud = velocities[velocities.size() - 1];
    ASSERT_EQ(soft["velocity"], 65);
    const auto frames = static_cast<std::size_t>(tapFrames);
    const std::string sf2 = folder.file("Sine.sf2");
    const double measured = levelDb(testing::renderBank(sf2, 60, tapFrames, 0, 65), 0, frames) -
                            levelDb(testing::renderBank(sf2, 60, tapFrames, 0, 127), 0, frames);
    EXPECT_NEAR(soft["instrumentDb"].get<double>() - loud["instrumentDb"].get<double>(), measured,
                0.05);
    const nlohmann::json& d4 = noteOf(report, 62);
    const testing::stereo held = bank.play(62, rate, 127, 0, 0);
    const double hz = testing::fundamental(held.left, rate / 10, rate / 2, 293.6648);
    EXPECT_NEAR(d4["pitchCents"].get<double>(), 1200.0 * std::log2(hz / 293.6648), 0.3);

    // Every format holds the same zones, and the page shows each picture it names.
    EXPECT_NE(run.err.find("check zones: the 3 instrument files hold the same zones"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(report["structure"].empty()) << report["structure"].dump();
    const std::string page = testing::readFile(folder.file("Sine.check.html"));
    std::size_t pictures = 0;
    for (std::size_t at = page.find("<img src=\""); at != std::string::npos;
         at = page.find("<img src=\"", at + 1), ++pictures) {
        const std::size_t from = at + 10;
        const std::string picture = page.substr(from, page.find('"', from) - from);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.file(picture))) << picture;
    }
    EXPECT_EQ(pictures, 5 * report["notes"].size()) << "four plots and the loop's wrap";

    // A Decent Sampler file that no longer holds the SFZ's zones fails the check, named.
    const std::string dspreset = folder.file("Sine.dspreset");
    std::string text = testing::readFile(dspreset);
    const std::size_t root = text.find("rootNote=\"60\"");
    ASSERT_NE(root, std::string::npos) << text;
    text.replace(root, 14, "rootNote=\"61\"");
    std::ofstream(dspreset, std::ios::binary) << text;
    std::vector<std::string> again = arguments;
    again.front() = "check";
    again.erase(std::find(again.begin(), again.end(), "--check"));
    const testing::commandResult changed = testing::cli(again);
    EXPECT_EQ(changed.exitCode, 1) << changed.err;
    EXPECT_NE(changed.err.find("check zones FAIL dspreset Sine.dspreset: C-4"), std::string::npos)
        << changed.err;
    EXPECT_FALSE(reportIn(folder, "Sine")["structure"].empty());
}

// A bank of notes recorded for a second and not looped stops sounding under a held key: the
// check says so, naming the criterion, and --check-strict makes that fail the run. `check`
// checks what a dump wrote without recording it again, and says how far it is as it goes.
TEST(CliCheck, ANoteThatStopsSoundingFailsTheStrictCheck) {
    testing::temporaryFolder folder;
    const std::vector<std::string> options = {"--from", "C4",          "--keydown-ms",
                                              "1000",   "--name",      "Short",
                                              "--out",  folder.path(), "--in-process"};
    std::vector<std::string> dump = {"dump", testing::demoPluginPath()};
    dump.insert(dump.end(), options.begin(), options.end());
    dump.push_back("--check");
    const testing::commandResult informed = testing::cli(dump);
    ASSERT_EQ(informed.exitCode, 0) << informed.err;
    EXPECT_NE(informed.err.find("  stopsSounding FAIL 0 of 1 pass; worst C-4: +1."),
              std::string::npos)
        << informed.err;
    // The sample ended under the held key: nothing was left to fall after it.
    EXPECT_NE(informed.err.find("  releaseHold   FAIL 0 of 1 pass; worst C-4: the instrument never "
                                "fell 20 dB within 0.2 s\n"),
              std::string::npos)
        << informed.err;
    EXPECT_NE(informed.err.find("check: the instrument differs from the plugin"), std::string::npos)
        << informed.err;
    const nlohmann::json report = reportIn(folder, "Short");
    const nlohmann::json& c4 = noteOf(report, 60);
    EXPECT_FALSE(c4["verdicts"]["stopsSounding"]);
    EXPECT_NEAR(c4["hold"]["stopsSoundingAt"].get<double>(), 1.0, 0.15);

    const std::string bank = testing::readFile(folder.file("Short.sf2"));
    std::vector<std::string> check = {"check", testing::demoPluginPath(), "--check-strict"};
    check.insert(check.end(), options.begin(), options.end());
    const testing::commandResult strict = testing::cli(check);
    EXPECT_EQ(strict.exitCode, 1) << strict.err;
    EXPECT_NE(strict.err.find("  stopsSounding FAIL"), std::string::npos) << strict.err;
    // Its own progress, not a dump's.
    EXPECT_EQ(("\n" + strict.err).find("\nrecording C-4"), std::string::npos) << strict.err;
    EXPECT_NE(
        strict.err.find("\ncheck: recording C-4 (1 of 2)\ncheck: playing Short.sf2 (2 of 2)\n"),
        std::string::npos)
        << strict.err;
    EXPECT_EQ(testing::readFile(folder.file("Short.sf2")), bank);
}

// Ctrl+C ends a check as it ends a dump (exit 130), in the workers and in this process: the
// report of the check stopped is not written, an earlier one stays, and the bank is as it was.
// (The plugin waits on C4 while the file is there.)
TEST(CliCheck, AStoppedCheckWritesNoReport) {
    for (const bool inProcess : {false, true}) {
        SCOPED_TRACE(inProcess ? "in process" : "in workers");
        testing::temporaryFolder folder;
        const std::string held = folder.file("hold");
        ::setenv("KELVANORIX_FIXTURE_HOLD", held.c_str(), 1);
        std::vector<std::string> options = {testing::fixturePath("holdsOnC4"),
                                            "--from",
                                            "B3",
                                            "--to",
                                            "C#4",
                                            "--keydown-ms",
                                            "100",
                                            "--name",
                                            "Held",
                                            "--out",
                                            folder.path()};
        if (inProcess)
            options.push_back("--in-process");
        std::vector<std::string> dump = {"dump"};
        dump.insert(dump.end(), options.begin(), options.end());
        dump.push_back("--check");
        const testing::commandResult made = testing::cli(dump);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::string bank = testing::readFile(folder.file("Held.sf2"));
        const std::string report = testing::readFile(folder.file("Held.check.json"));
        folder.write("hold", "");
        std::vector<std::string> check = {"check"};
        check.insert(check.end(), options.begin(), options.end());
        {
            testing::runningProgram checking("kelvanorix-cli", check);
            const bool reached = checking.waitForError("check: recording C-4 (2 of 4)\n", 30.0);
            checking.sendSignal(SIGINT);
            std::filesystem::remove(held); // a plugin in this process sees nothing till then
            const testing::commandResult stopped = checking.finish();
            ASSERT_TRUE(reached) << stopped.err;
            EXPECT_EQ(stopped.exitCode, 130) << stopped.err;
            EXPECT_NE(stopped.err.find("the check was stopped; no report was written"),
                      std::string::npos)
                << stopped.err;
            EXPECT_EQ(stopped.err.find("check Held.sf2"), std::string::npos) << stopped.err;
        }
        ::unsetenv("KELVANORIX_FIXTURE_HOLD");
        EXPECT_EQ(testing::readFile(folder.file("Held.check.json")), report);
        EXPECT_EQ(testing::readFile(folder.file("Held.sf2")), bank);
    }
}

// A check of a folder without the dump's instrument fails, saying what it could not play.
TEST(CliCheck, ACheckOfNoInstrumentFails) {
    testing::temporaryFolder folder;
    const testing::commandResult run =
        testing::cli({"check", testing::demoPluginPath(), "--from", "C4", "--name", "Missing",
                      "--out", folder.path(), "--in-process"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("could not load"), std::string::npos) << run.err;
}

} // namespace
} // namespace kelvanorix

namespace kelvanorix {
namespace {

// Without sfizz_render on the PATH or named, an SFZ file is skipped with the reason; with
// nothing else to play the check fails.
TEST(CliCheck, AnSfzFileWithoutItsPlayerIsSkippedWithTheReason) {
    testing::temporaryFolder folder;
    const std::string path = testing::environmentValue("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    const testing::commandResult run =
        testing::cli({"dump", testing::demoPluginPath(), "--from", "C4", "--format", "sfz",
                      "--name", "Lone", "--out", folder.path(), "--in-process", "--check"});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("check skipped sfz: no sfizz_render on the PATH (--sfizz names one)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the check failed: no instrument of the dump could be played"),
              std::string::npos)
        << run.err;
}

} // namespace
} // namespace kelvanorix
