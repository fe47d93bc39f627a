// The window's companion worker with real servers: plugins' editors drawing in a window of the
// worker's own (amsynth's GTK, Nekobi's OpenGL), what is changed there reaching the next dump,
// live playing through JACK, a crash in an editor, and a finished bank played back.

#include "workers/liveWorker.h"
#include "live/audioOutput.h"
#include "live/bankPlayer.h"
#include "record/dumpSettings.h"
#include "tests/live/liveTestEnvironment.h"
#include "tests/live/xScreen.h"
#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <thread>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string amsynth = "/usr/lib/vst/amsynth_vst.so";
const std::string nekobi = "/usr/lib/vst/Nekobi-vst.so";

dumpSettings settingsFor(const std::string& plugin) {
    dumpSettings s;
    s.workerProgram =
        (fs::canonical("/proc/self/exe").parent_path() / "kelvanorix-worker").string();
    s.plugin.path = plugin;
    s.sampleRate = 44100;
    return s;
}

// The fixture's editor shows at the 320 by 200 it asks for as it opens, and its close box tells
// the worker, each within seconds.
void expectSizedAndClosable(testing::xScreen& x, liveWorker& worker, double seconds) {
    EXPECT_TRUE(
        testing::within(seconds, [&x] { return x.sizeOf("Recorder") == std::make_pair(320, 200); }))
        << x.sizeOf("Recorder").first << "x" << x.sizeOf("Recorder").second;
    x.close("Recorder");
    EXPECT_TRUE(testing::within(
        seconds, [&worker] { return worker.poll() == liveWorker::event::editorClosed; }));
}

TEST(LiveWorker, RealEditorsDrawInAWindowOfTheWorker) {
    for (const std::string& plugin : {amsynth, nekobi}) {
        SCOPED_TRACE(plugin);
        testing::xScreen x;
        ASSERT_TRUE(x.opened());
        ASSERT_LE(x.colours(), 1u) << "a window is left from before";
        liveWorker worker;
        ASSERT_EQ(worker.start(settingsFor(plugin), -1), "");
        ASSERT_EQ(worker.edit(), "");
        EXPECT_TRUE(worker.editing());
        // A picture, not a blank window: its knobs and labels in many colours.
        EXPECT_TRUE(testing::within(10.0, [&x] { return x.colours() > 16; })) << x.colours();
        worker.stop();
        EXPECT_TRUE(testing::within(5.0, [&x] { return x.colours() <= 1; }));
    }
}

TEST(LiveWorker, TheWindowTakesTheSizeTheEditorAsksForAndItsCloseBoxEndsTheEditor) {
    testing::xScreen x;
    ASSERT_TRUE(x.opened());
    liveWorker worker;
    ASSERT_EQ(worker.start(settingsFor(testing::fixturePath("withEditor")), -1), "");
    ASSERT_EQ(worker.edit(), "");
    expectSizedAndClosable(x, worker, 5.0);
    EXPECT_FALSE(worker.editing());
    EXPECT_TRUE(worker.running());
    EXPECT_TRUE(testing::within(5.0, [&x] { return x.sizeOf("Recorder").first == 0; }));
}

TEST(LiveWorker, ACrashInTheEditorIsAMessage) {
    liveWorker worker;
    ASSERT_EQ(worker.start(settingsFor(testing::fixturePath("editorCrashes")), -1), "");
    EXPECT_EQ(worker.edit(), "The plugin crashed (signal 11).");
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(worker.poll(), liveWorker::event::none);
}

// An editor that never finishes opening holds no caller: while the call waits, whileWaiting
// runs (the window's events), calls that need an answer are refused and poll reads nothing,
// and the caller ends the worker when it chooses.
TEST(LiveWorker, AnEditorThatHangsIsEndedWhenTheCallerChooses) {
    liveWorker worker;
    ASSERT_EQ(worker.start(settingsFor(testing::fixturePath("editorHangs")), -1), "");
    int waits = 0;
    int overs = 0;
    worker.whileWaiting = [&](double seconds) {
        ++waits;
        EXPECT_EQ(worker.meter().frames, 0);
        EXPECT_EQ(worker.saveSound("/nowhere.fxp"),
                  "The plugin is still busy with the last request.");
        EXPECT_EQ(worker.poll(), liveWorker::event::none);
        return seconds > 0.5;
    };
    worker.waitOver = [&] { ++overs; };
    EXPECT_EQ(worker.edit(), "The plugin did not answer and was ended.");
    EXPECT_GT(waits, 5);
    EXPECT_EQ(overs, 1);
    EXPECT_FALSE(worker.running());
    EXPECT_FALSE(worker.editing());
}

// What the editor changes is what the worker saves, and so what a dump of that sound records:
// Nekobi's volume turned from 0.75 to 0.1 while its editor shows.
TEST(LiveWorker, WhatTheEditorChangedIsWhatTheNextDumpRecords) {
    const testing::temporaryFolder folder;
    const std::string sound = folder.file("edited.fxp");
    {
        liveWorker worker;
        ASSERT_EQ(worker.start(settingsFor(nekobi), -1), "");
        ASSERT_EQ(worker.edit(), "");
        worker.setParameter(7, 0.1f);
        ASSERT_EQ(worker.saveSound(sound), "");
    }
    const std::vector<std::string> options = {"--format",  "wav",    "--no-detect-end",
                                              "--note-ms", "600",    "--keydown-ms",
                                              "300",       "--from", "C4"};
    std::vector<std::string> edited = options;
    edited.insert(edited.end(), {"--name", "edited", "--sound", sound});
    std::vector<std::string> plain = options;
    plain.insert(plain.end(), {"--name", "plain"});
    testing::dumpWithCli(nekobi, folder, plain);
    testing::dumpWithCli(nekobi, folder, edited);
    const testing::stereo before = testing::readWav(folder.file("plain_C-4.wav"));
    const testing::stereo after = testing::readWav(folder.file("edited_C-4.wav"));
    const std::size_t n = std::min(before.left.size(), after.left.size());
    // The volume knob is not linear; quieter by far is what counts.
    EXPECT_LT(testing::levelDb(after.left, 0, n), testing::levelDb(before.left, 0, n) - 10.0);
}

TEST(LiveWorker, PlaysLiveThroughTheAudioOutputSoonAfterAKey) {
    liveWorker worker;
    ASSERT_EQ(worker.start(settingsFor(testing::demoPluginPath()), -1), "");
    bool playing = false;
    const std::string said = worker.play(playing);
    ASSERT_TRUE(playing) << said;
    std::smatch latency;
    ASSERT_TRUE(
        std::regex_search(said, latency, std::regex("Playing through JACK[^,]*, ([0-9.]+) ms")))
        << said;
    EXPECT_LT(std::stod(latency[1].str()), 20.0);
    EXPECT_TRUE(testing::within(5.0, [&worker] { return worker.meter().frames > 4410; }));
    EXPECT_LT(worker.meter().peak, 1e-4f) << "sound before any key";
    worker.key(60, 100);
    float peak = 0.0f;
    EXPECT_TRUE(testing::within(5.0, [&] {
        return (peak = std::max(peak, worker.meter().peak)) > 0.05f;
    })) << peak;
    worker.key(60, 0);
    worker.hush();
    const long long frames = worker.meter().frames;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(worker.meter().frames, frames) << "frames after the output closed";
}

TEST(LiveWorker, PlayInstrumentPlaysTheBankADumpWrote) {
    const testing::temporaryFolder folder;
    testing::dumpWithCli(testing::demoPluginPath(), folder,
                         {"--format", "sf2", "--name", "bank", "--from", "C3", "--to", "C5",
                          "--step", "12", "--no-detect-end", "--note-ms", "800"});
    bankPlayer player;
    EXPECT_NE(player.load(folder.file("missing.sf2"), 44100), "");
    ASSERT_EQ(player.load(folder.file("bank.sf2"), 44100), "");
    audioOutput output;
    ASSERT_EQ(output.open(player, 44100), "");
    player.keys().push(60, 100);
    float peak = 0.0f;
    EXPECT_TRUE(testing::within(5.0, [&] {
        return (peak = std::max(peak, player.takePeak())) > 0.05f;
    })) << peak;
    EXPECT_GT(output.framesPlayed(), 0);
    output.close();
}

// The Windows worker under Wine shows a Windows plugin's editor in a Win32 window, which Wine
// shows on the X server: at the size the editor asks for, and closed by its close box.
TEST(LiveWorker, AWindowsPluginsEditorShowsUnderWine) {
    const std::string windowsBuild = testing::environmentValue("KELVANORIX_WINDOWS_BUILD");
    const std::string wine = testing::environmentValue("KELVANORIX_WINE");
    if (windowsBuild.empty() || wine.empty())
        GTEST_SKIP() << "no Windows build or no Wine given";
    dumpSettings settings = settingsFor(windowsBuild + "/plugins/test/withEditor.dll");
    settings.workerProgram = wine;
    settings.workerArguments = {windowsBuild + "/bin/kelvanorix-worker.exe"};
    settings.workerUnderWine = true;
    testing::xScreen x;
    ASSERT_TRUE(x.opened());
    liveWorker worker;
    ASSERT_EQ(worker.start(settings, -1), "");
    ASSERT_EQ(worker.edit(), "");
    expectSizedAndClosable(x, worker, 20.0);
    const testing::temporaryFolder folder;
    EXPECT_EQ(worker.saveSound(folder.file("edited.fxp")), "");
}

} // namespace
} // namespace kelvanorix
