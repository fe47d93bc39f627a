// Dumps through worker processes, as a user runs them: plugins that crash, abort, throw or hang
// cost only their notes; the results are the same whatever the number of workers; the worker
// refuses what it cannot read; a stop ends every worker.

#include "dump/writerRecord.h"
#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"
#include "workers/workerProtocol.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

using testing::cli;
using testing::traced;

// A plugin that fails on every note fails the dump: each note is tried twice, in two workers,
// and skipped; nothing is written. One that fails on one note costs only that note: the rest
// and the sound are written, and the dump, which lacks a note, fails too.
TEST(Workers, PluginsThatFail) {
    struct row {
        const char* fixture;
        std::vector<std::string> options;
        const char* says;
        std::vector<std::string> files; // what the dump leaves
    };
    const std::vector<row> rows = {
        {"crashes",
         {"--to", "C#3", "--jobs", "1"},
         "The plugin crashed while recording C-3 (signal 11); these notes were skipped: C-3, C#3.",
         {}},
        {"aborts", {}, "The plugin crashed while recording C-3 (signal 6)", {}},
        {"throws", {"--from", "C#3"}, "The plugin crashed while recording C#3 (signal 6)", {}},
        {"hangs",
         {"--plugin-timeout", "1"},
         "The plugin stopped answering while recording C-3 (1 s); these notes were skipped: C-3.",
         {}},
        {"crashesOnC4",
         {"--to", "C4", "--step", "6", "--jobs", "2"},
         "The plugin crashed while recording C-4 (signal 11); these notes were skipped: C-4.",
         {"Take.fxp", "Take.sf2"}},
    };
    for (const row& r : rows) {
        testing::temporaryFolder folder;
        const traced trace;
        std::vector<std::string> arguments = {"dump",
                                              testing::fixturePath(r.fixture),
                                              "--out",
                                              folder.path(),
                                              "--name",
                                              "Take",
                                              "--no-detect-end",
                                              "--note-ms",
                                              "50"};
        arguments.insert(arguments.end(), r.options.begin(), r.options.end());
        const testing::commandResult result = cli(arguments);
        EXPECT_EQ(result.exitCode, 1) << r.fixture << "\n" << result.err;
        EXPECT_NE(result.err.find("kelvanorix-cli: " + std::string(r.says)), std::string::npos)
            << r.fixture << "\n"
            << result.err;
        std::vector<std::string> files; // beside the record of who wrote them
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename() != writerRecord::fileName)
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, r.files) << r.fixture;
        EXPECT_EQ(trace.processesLeft(), 0) << r.fixture;
        EXPECT_EQ(trace.temporariesLeft(), "") << r.fixture;
        if (!r.files.empty()) { // the notes that worked are in the bank, and it plays
            testing::bankPlayer player(folder.file("Take.sf2"));
            ASSERT_TRUE(player.loaded);
            EXPECT_GT(testing::levelDb(player.play(54, 4000).left, 0, 2000), -20.0);
        }
    }
}

// A plugin that crashes while it loads is found in a worker: the command line says so and lives.
// A note skipped because the plugin crashed on it leaves its keys to its neighbours, in every
// format: C4 of C3, F#3, C4, D4 goes, and F#3 and D4 share its keys as they would with --step.
TEST(Workers, ASkippedNoteLeavesNoHole) {
    for (const char* format : {"sf2", "wav", "sfz"}) {
        testing::temporaryFolder folder;
        const testing::commandResult result =
            cli({"dump", testing::fixturePath("crashesOnC4"), "--out", folder.path(), "--name",
                 "Take", "--no-detect-end", "--note-ms", "50", "--from", "C3", "--to", "D4",
                 "--step", "6", "--jobs", "2", "--format", format});
        ASSERT_EQ(result.exitCode, 1) << result.err;
        ASSERT_NE(result.err.find("these notes were skipped: C-4."), std::string::npos)
            << result.err;
        const std::string name = format;
        if (name == "sf2") {
            testing::bankPlayer player(folder.file("Take.sf2"));
            ASSERT_TRUE(player.loaded);
            for (const int key : {55, 58, 59, 60, 61})
                EXPECT_GT(testing::levelDb(player.play(key, testing::testRate / 10).left, 0,
                                           testing::testRate / 20),
                          -20.0)
                    << "key " << key;
            continue;
        }
        const std::string wavFolder =
            name == "sfz" ? folder.file("Take") + "/" : folder.path() + "/";
        const struct {
            const char* file;
            std::string keys; // the low and high note of its instrument chunk
        } rows[] = {{"Take_C-3.wav", std::string("\x00\x33", 2)},
                    {"Take_F#3.wav", "\x34\x3a"},
                    {"Take_D-4.wav", "\x3b\x7f"}};
        for (const auto& row : rows) {
            const std::string bytes = testing::readFile(wavFolder + row.file);
            const auto chunks = testing::riffChunks(bytes);
            ASSERT_TRUE(chunks.count("RIFF:WAVE/inst")) << row.file;
            EXPECT_EQ(bytes.substr(chunks.at("RIFF:WAVE/inst").offset + 3, 2), row.keys)
                << format << " " << row.file;
        }
        EXPECT_FALSE(fs::exists(wavFolder + "Take_C-4.wav"));
        if (name == "sfz") {
            const std::string text = testing::readFile(folder.file("Take.sfz"));
            EXPECT_NE(text.find("lokey=52 hikey=58 pitch_keycenter=54"), std::string::npos) << text;
            EXPECT_NE(text.find("lokey=59 hikey=127 pitch_keycenter=62"), std::string::npos)
                << text;
        }
    }
}

TEST(Workers, APluginThatCrashesWhileLoading) {
    testing::temporaryFolder folder;
    const std::string plugin = testing::fixturePath("crashesOnLoad");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"info", plugin},
          std::vector<std::string>{"dump", plugin, "--out", folder.path()}}) {
        const testing::commandResult result = cli(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments[0] << "\n" << result.err;
        EXPECT_NE(result.err.find("The plugin crashed while loading (signal 11)."),
                  std::string::npos)
            << arguments[0] << "\n"
            << result.err;
        EXPECT_EQ(result.out, "") << arguments[0];
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The same notes, whether in this process, in one worker or in two. The demo instrument's are
// byte for byte the same. amsynth's oscillators run on from note to note in every program, so
// its notes are byte for byte the same only when one process plays them in the dump's order;
// with two workers each note follows another one, and its recording differs in phase only: the
// same length, the same level.
TEST(Workers, TheSameRecordingsWhateverTheJobs) {
    struct mode {
        const char* option;
        bool identical;
    };
    struct row {
        std::string plugin;
        std::vector<std::string> options;
        std::vector<mode> modes;
    };
    const std::vector<row> rows = {
        {testing::demoPluginPath(),
         {"--program", "3"},
         {{"--in-process", true}, {"--jobs=1", true}, {"--jobs=2", true}}},
        // A rate of the user's own is the workers' to set.
        {testing::demoPluginPath(),
         {"--program", "3", "--rate", "48000"},
         {{"--in-process", true}, {"--jobs=1", true}, {"--jobs=2", true}}},
        {"/usr/lib/vst/amsynth_vst.so",
         {"--program", "3583", "--keydown-ms", "200"},
         {{"--in-process", true}, {"--jobs=1", true}, {"--jobs=2", false}}},
    };
    const std::vector<std::string> files = {"Take.sf2", "Take_C-3.wav", "Take_C#3.wav",
                                            "Take_D-3.wav", "Take_D#3.wav"};
    for (const row& r : rows)
        for (const char* format : {"sf2", "wav"}) {
            std::vector<std::unique_ptr<testing::temporaryFolder>> folders;
            for (const mode& m : r.modes) {
                folders.push_back(std::make_unique<testing::temporaryFolder>());
                std::vector<std::string> arguments = {"dump",
                                                      r.plugin,
                                                      "--from",
                                                      "C3",
                                                      "--to",
                                                      "D#3",
                                                      "--out",
                                                      folders.back()->path(),
                                                      "--name",
                                                      "Take",
                                                      "--format",
                                                      format,
                                                      "--no-detect-end",
                                                      "--note-ms",
                                                      "400",
                                                      m.option};
                arguments.insert(arguments.end(), r.options.begin(), r.options.end());
                const testing::commandResult result = cli(arguments);
                ASSERT_EQ(result.exitCode, 0) << result.err;
            }
            for (std::size_t i = 1; i < r.modes.size(); ++i)
                for (const std::string& file : files) {
                    const std::string first = folders[0]->file(file);
                    const std::string other = folders[i]->file(file);
                    ASSERT_EQ(fs::exists(other), fs::exists(first)) << file;
                    if (!fs::exists(first))
                        continue;
                    const std::string why = r.plugin + " " + r.modes[i].option + " " + file;
                    if (r.modes[i].identical) {
                        EXPECT_TRUE(testing::readFile(other) == testing::readFile(first)) << why;
                        continue;
                    }
                    EXPECT_EQ(fs::file_size(other), fs::file_size(first)) << why;
                    if (format == std::string("wav")) {
                        const std::vector<float> a = testing::readWav(first).left;
                        const std::vector<float> b = testing::readWav(other).left;
                        EXPECT_NEAR(testing::levelDb(b, 0, b.size()),
                                    testing::levelDb(a, 0, a.size()), 0.5)
                            << why;
                    }
                }
        }
}

// Run straight, the worker refuses what it cannot read, and writes no file but the captures it
// is given.
TEST(Workers, TheWorkerRefusesWhatItCannotRead) {
    testing::temporaryFolder folder;
    const std::string demo = testing::demoPluginPath();
    const std::string hello = "kelvanorix-worker " + std::to_string(workerProtocol::version) + "\n";
    const std::string load = "load vst2 " + demo + " %\n";
    struct row {
        std::string input;
        int exitCode;
        const char* says;
    };
    const std::vector<row> rows = {
        {"hello\n", 2, "a greeting other than"},
        {hello + "play 0\n", 2, "a message of kind \"play\""},
        {hello + load + "record 0 -1 60 100 0", 2, "cut short"},
        {hello + load + "record 0 -1 999 100 0 " + folder.file("x.raw") + "\n", 2, "this record"},
        {hello + load + "set note-ms 1e999\n", 2, "the setting"},
        {hello + std::string(70000, 'x') + "\n", 2, "longer than 65536 bytes"},
        {hello + "load %zz\n", 2, "not well encoded"},
        {hello + "load vst2 /nonexistent/x.so %\n", 1, "failed"},
        {hello + "load /nonexistent/x.so\n", 2, "this load message"},
        {hello + "load ladspa " + demo + " %\n", 1, "no plugins of the format \"ladspa\""},
        {hello + load + "set note-ms 20\nset detect-end 0\nrecord 7 -1 60 100 0 " +
             folder.file("take%20one.raw") + " %\nquit\n",
         0, "done 7 finished"},
        // A setting no line names keeps the default: notes of 2 s, 88200 frames in blocks of 64.
        {hello + load + "set detect-end 0\nrecord 8 -1 60 100 0 " + folder.file("take%20one.raw") +
             " %\nquit\n",
         0, " 88256 0 "},
    };
    for (const row& r : rows) {
        const std::string input = folder.write("input", r.input);
        const std::string command = "'" + fs::canonical("/proc/self/exe").parent_path().string() +
                                    "/kelvanorix-worker' <'" + input + "' >'" +
                                    folder.file("output") + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), r.exitCode) << r.input.substr(0, 80);
        // The worker percent-encodes its fields; read them back as text.
        std::istringstream lines(testing::readFile(folder.file("output")));
        std::string output;
        for (std::string line; std::getline(lines, line);)
            if (const auto fields = workerProtocol::decode(line))
                for (const std::string& field : *fields)
                    output += field + " ";
        EXPECT_NE(output.find(r.says), std::string::npos) << r.input.substr(0, 80) << "\n"
                                                          << output;
    }
    // Nothing but the inputs, the outputs and the one capture it was given.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"input", "output", "take one.raw"}));
}

// Ctrl+C during a dump in two workers ends both, and leaves no file and no capture.
TEST(Workers, AStopEndsEveryWorker) {
    testing::temporaryFolder folder;
    const traced trace;
    {
        // The test's own record of the program's output lives in the traced folder too.
        testing::runningProgram dump("kelvanorix-cli",
                                     {"dump", testing::fixturePath("neverSilent"), "--to", "C4",
                                      "--jobs", "2", "--max-note-ms", "100000000", "--format",
                                      "wav", "--out", folder.path()});
        ASSERT_TRUE(dump.waitForError("recording C-3", 20.0));
        dump.sendSignal(SIGINT);
        const testing::commandResult result = dump.finish();
        EXPECT_EQ(result.exitCode, 130) << result.err;
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_EQ(trace.processesLeft(), 0);
    EXPECT_EQ(trace.temporariesLeft(), "");
}

} // namespace
} // namespace kelvanorix
