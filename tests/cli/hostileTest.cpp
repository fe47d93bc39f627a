// A plugin that means harm, played from the command line: its names, values, printing and
// crashes come from the environment the test gives it (the hostile fixture). Nothing it does
// may lose a recording without a word, reach the terminal as a control, break the SFZ file,
// mix into the file list, or leave a process or a file behind.

#include "tests/cli/hostileFixture.h"
#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;
using testing::hostility;

const std::string hostile = testing::hostilePlugin();

using testing::cli;

// Both channels of a WAV file as libsndfile reads it, interleaved.
std::vector<float> framesOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* const file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (!file)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    return frames;
}

float peakOf(const std::string& path) {
    float peak = 0.0f;
    for (const float x : framesOf(path))
        peak = std::max(peak, std::abs(x));
    return peak;
}

// Programs named alike, whatever their case, write files of their own; no two recordings of a
// dump ever go to one file.
TEST(Hostile, ProgramsOfOneNameKeepTheirOwnFiles) {
    const hostility names{{"KELVANORIX_HOSTILE_NAMES", "A\nA (2)\nA\nPad\npad"}};
    for (const char* format : {"wav", "sfz"}) {
        testing::temporaryFolder folder;
        const auto result = cli({"dump", hostile, "--programs", "all", "--format", format,
                                 "--no-detect-end", "--note-ms", "20", "--out", folder.path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string wavFolder =
            std::string(format) == "sfz" ? folder.file("Hostile") : folder.path();
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(wavFolder))
            if (entry.path().extension() == ".wav")
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"A (2)_C-3.wav", "A (2-2)_C-3.wav", "A_C-3.wav",
                                                   "Pad_C-3.wav", "pad (4)_C-3.wav"}))
            << format;
        // Five files for five recordings on the list of what was written, an SFZ file for each
        // program, and the bank of sounds recorded under the plugin's name.
        EXPECT_TRUE(fs::exists(folder.file("Hostile.fxb"))) << format;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'),
                  std::string(format) == "sfz" ? 11 : 6);
    }
}

// An infinite value in one note neither wipes a bank normalised as a whole nor keeps the note
// from ending: it is recorded as silence and named, and since the other note sounds the dump
// fails. A noise floor or a denormal offset is not lifted to -1 dBFS, and no gain passes +60
// dB; a plugin that gives nothing louder fails the dump too.
TEST(Hostile, ValuesThatNormalisingMustNotTrust) {
    const struct {
        const char* level;
        const char* oddValue; // on C-4
        const char* normalize;
        double c3Peak;    // of C-3's file, in dBFS
        const char* says; // in the messages
        int exitCode;
    } rows[] = {
        {"0.5", "inf", "bank", -1.0,
         "infinite or undefined values in these notes, recorded as "
         "silence where they came: C-4.",
         1},
        {"0.5", "nan", "note", -1.0, "came out silent or undefined while the rest", 1},
        {"1e-7", "0", "note", -140.0,
         "These notes are silent, below -90 dBFS, and no gain was "
         "given them: C-3, C-4.",
         1},
        {"1e-40", "0", "bank", -800.0, "The plugin gave no sound", 1},
        {"1e-4", "0", "note", -20.0, "", 0},
    };
    for (const auto& row : rows) {
        const hostility values{{"KELVANORIX_HOSTILE_NAMES", "Only"},
                               {"KELVANORIX_HOSTILE_LEVEL", row.level},
                               {"KELVANORIX_HOSTILE_ODD_NOTE", "60"},
                               {"KELVANORIX_HOSTILE_ODD_VALUE", row.oddValue}};
        testing::temporaryFolder folder;
        const auto started = std::chrono::steady_clock::now();
        const auto result = cli({"dump", hostile, "--from", "C3", "--to", "C4", "--step", "12",
                                 "--format", "wav", "--bits", "32f", "--keydown-ms", "50",
                                 "--normalize", row.normalize, "--out", folder.path()});
        ASSERT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
            << "a note with an infinite value still ends";
        EXPECT_NE(result.err.find(row.says), std::string::npos) << row.level << result.err;
        const float c3 = peakOf(folder.file("Only_C-3.wav"));
        const double c3Db = c3 > 0.0f ? 20.0 * std::log10(c3) : -800.0;
        EXPECT_NEAR(c3Db, row.c3Peak, row.c3Peak < -700.0 ? 200.0 : 0.1) << row.level;
        for (const float x : framesOf(folder.file("Only_C-4.wav")))
            ASSERT_TRUE(std::isfinite(x)) << row.level;
    }
}

// Names that would start an SFZ header or opcode never reach the SFZ file: a program's name is
// made safe, and a base name that holds them is refused before anything is recorded.
TEST(Hostile, NamesCannotInjectSfz) {
    const hostility names{{"KELVANORIX_HOSTILE_NAMES", "Lead <soft>\nKit key=60"}};
    testing::temporaryFolder folder;
    const auto result =
        cli({"dump", hostile, "--programs", "all", "--format", "sfz", "--no-detect-end",
             "--note-ms", "20", "--name", "Kit", "--out", folder.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::ifstream sfz(folder.file("Kit.sfz"));
    int headers = 0;
    int angles = 0;
    for (std::string line; std::getline(sfz, line);) {
        headers += line.starts_with("<");
        angles += static_cast<int>(std::count(line.begin(), line.end(), '<'));
        if (const std::size_t sample = line.find("sample="); sample != std::string::npos) {
            EXPECT_EQ(line.find('=', sample + 7), std::string::npos) << line;
        }
    }
    EXPECT_EQ(angles, headers) << "every '<' starts a header";
    EXPECT_TRUE(fs::exists(folder.file("Kit/Lead _soft__C-3.wav")));
    EXPECT_TRUE(fs::exists(folder.file("Kit/Kit key_60_C-3.wav")));

    const auto refused =
        cli({"dump", hostile, "--format", "sfz", "--name", "a<b", "--out", folder.path()});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("holds <, > or ="), std::string::npos) << refused.err;
}

// What a plugin names reaches the terminal as text, never as a control; what it prints goes to
// standard error, so standard output lists exactly the files written.
TEST(Hostile, NamesAndPrintingStayInTheirPlace) {
    const hostility names{{"KELVANORIX_HOSTILE_NAMES", "Red \x1b[31mAlert\x07"},
                          {"KELVANORIX_HOSTILE_PRODUCT", "Evil\x1b]0;title\x07"},
                          {"KELVANORIX_HOSTILE_PRINTS", "the plugin speaks\n"}};
    const auto info = cli({"info", hostile});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
    EXPECT_NE(info.out.find("name: Evil\\x1B]0;title\\x07\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("0: Red \\x1B[31mAlert\\x07\n"), std::string::npos) << info.out;
    for (const char* mode : {"--in-process", "--jobs=1"}) {
        testing::temporaryFolder folder;
        const auto dump = cli({"dump", hostile, mode, "--no-detect-end", "--note-ms", "20",
                               "--format", "wav", "--out", folder.path(), "--name", "Take"});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_EQ(dump.out, folder.file("Take_C-3.wav") + "\n" + folder.file("Take.fxp") + "\n")
            << mode;
        EXPECT_EQ(dump.err.find('\x1b'), std::string::npos) << mode;
    }
}

// A plugin that leaves a helper running, holding whatever it inherited, and then crashes: the
// crash is seen when the worker ends, not when the helper lets go of the pipe.
TEST(Hostile, ACrashIsSeenThoughTheHelperLivesOn) {
    testing::temporaryFolder folder;
    const std::string pidFile = folder.file("helper.pid");
    const hostility helper{{"KELVANORIX_HOSTILE_NAMES", "Only"},
                           {"KELVANORIX_HOSTILE_HELPER", "sleep 30 & echo $! >>'" + pidFile + "'"},
                           {"KELVANORIX_HOSTILE_CRASH_NOTE", "48"}};
    const auto result = cli({"dump", hostile, "--from", "C3", "--to", "D3", "--no-detect-end",
                             "--note-ms", "20", "--plugin-timeout", "20", "--out", folder.path()});
    EXPECT_NE(result.err.find("The plugin crashed while recording C-3 (signal 11)"),
              std::string::npos)
        << result.err;
    // The helpers hold nothing of ours: end the ones this test's plugin started, by their ids.
    std::istringstream pids(testing::readFile(pidFile));
    for (pid_t pid = 0; pids >> pid;)
        if (pid > 0)
            ::kill(pid, SIGKILL);
}

// The descriptors of this process that a program it starts inherits (not closed on exec).
std::set<int> inheritedDescriptors() {
    std::set<int> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            open.insert(fd);
    }
    return open;
}

// A program the plugin starts holds only its standard streams and what the test itself passed
// down: no end of the protocol's pipes (a worker's, or a front end's), in a worker or in the
// front end's own process. It lists its descriptors on the plugin's standard output, which the
// dump sends to its standard error.
TEST(Hostile, AProgramThePluginStartsInheritsNoPipeOfOurs) {
    std::set<int> allowed = inheritedDescriptors();
    allowed.insert({0, 1, 2});
    const hostility helper{{"KELVANORIX_HOSTILE_NAMES", "Only"},
                           {"KELVANORIX_HOSTILE_HELPER", "exec ls -l /proc/self/fd"}};
    for (const char* mode : {"--jobs=1", "--in-process"}) {
        testing::temporaryFolder folder;
        const auto dump = cli({"dump", hostile, mode, "--no-detect-end", "--note-ms", "20",
                               "--format", "wav", "--out", folder.path()});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        std::istringstream said(dump.err);
        int listed = 0;
        for (std::string line; std::getline(said, line);) {
            const std::size_t arrow = line.find(" -> ");
            // ls's own look at the folder it lists is no inheritance.
            if (arrow == std::string::npos || line.find("/fd", arrow) != std::string::npos)
                continue;
            const int fd = std::atoi(line.c_str() + line.rfind(' ', arrow - 1) + 1);
            ++listed;
            EXPECT_TRUE(allowed.contains(fd)) << mode << ": " << line;
        }
        EXPECT_GE(listed, 3) << mode << ": " << dump.err;
    }
}

// A front end killed outright while it records takes its workers with it, and the capture
// files it leaves are removed by the next dump; those of a dump still running stay.
TEST(Hostile, NothingOutlivesAKilledDump) {
    testing::temporaryFolder folder;
    const testing::traced trace;
    const hostility slow{{"KELVANORIX_HOSTILE_NAMES", "Only"}};
    {
        testing::runningProgram dump(
            "kelvanorix-cli", {"dump", hostile, "--no-detect-end", "--note-ms", "600000",
                               "--keydown-ms", "600000", "--jobs", "2", "--out", folder.path()});
        ASSERT_TRUE(dump.waitForError("recording C-3", 20.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dump.sendSignal(SIGKILL);
        dump.finish();
    }
    for (int tries = 0; tries < 100 && trace.processesLeft() > 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(trace.processesLeft(), 0) << "a worker outlived its front end";
    EXPECT_NE(trace.temporariesLeft(), "") << "a killed dump cannot clean up after itself";
    const std::string running =
        trace.temporaries.file(".kelvanorix-" + std::to_string(getpid()) + "-kept");
    std::ofstream(running) << "a dump of a process that still runs";
    const auto next = cli({"dump", hostile, "--no-detect-end", "--note-ms", "20", "--out",
                           folder.path(), "--name", "Next"});
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(trace.temporariesLeft(), ".kelvanorix-" + std::to_string(getpid()) + "-kept ");
}

// Ctrl+C or SIGTERM while a worker loads the plugin stops at once, with the exit code of the
// signal, and leaves no worker loading.
TEST(Hostile, AStopWhileThePluginLoads) {
    for (const int signal : {SIGINT, SIGTERM}) {
        testing::temporaryFolder folder;
        const testing::traced trace;
        const hostility slow{{"KELVANORIX_HOSTILE_NAMES", "Only"},
                             {"KELVANORIX_HOSTILE_LOAD_SECONDS", "30"}};
        testing::runningProgram dump("kelvanorix-cli", {"dump", hostile, "--out", folder.path()});
        for (int tries = 0; tries < 100 && trace.processesLeft() < 2; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto started = std::chrono::steady_clock::now();
        dump.sendSignal(signal);
        const testing::commandResult result = dump.finish();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
        EXPECT_NE(result.err.find("stopped while the plugin loaded"), std::string::npos)
            << result.err;
        for (int tries = 0; tries < 100 && trace.processesLeft() > 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(trace.processesLeft(), 0) << "a loading worker outlived the stop";
    }
}

// Smaller refusals: a plugin with no outputs, a file where the samples' folder goes, a note
// that could outgrow a WAV file (which the options tell, so a usage error, said before the
// plugin loads: one that crashes as it loads is never started).
TEST(Hostile, SaysWhatCannotBeDone) {
    testing::temporaryFolder folder;
    std::ofstream(folder.file("Take")) << "a file of the user's";
    const struct {
        std::vector<std::string> arguments;
        const char* says;
        int exitCode;
    } rows[] = {
        {{"dump", testing::fixturePath("noOutputs"), "--out", folder.path()},
         "The plugin has no audio outputs: it has nothing to record.",
         1},
        {{"dump", hostile, "--format", "sfz", "--name", "Take", "--no-detect-end", "--note-ms",
          "20", "--out", folder.path()},
         "a file of that name is there, where the samples' folder goes",
         1},
        {{"dump", testing::fixturePath("crashesOnLoad"), "--format", "wav", "--bits", "32f",
          "--no-detect-end", "--note-ms", "100000000", "--out", folder.path()},
         "s would not fit in a WAV file, which holds 4 GiB at most",
         2},
    };
    const hostility names{{"KELVANORIX_HOSTILE_NAMES", "Only"}};
    for (const auto& row : rows) {
        const auto result = cli(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << row.says << "\n" << result.err;
        EXPECT_NE(result.err.find(row.says), std::string::npos) << result.err;
    }
    EXPECT_EQ(testing::readFile(folder.file("Take")), "a file of the user's");
}

// Program names in any bytes (a character XML refuses, a surrogate, Latin-1, a C1 control, a
// tab, XML's own characters) become one file name each, valid UTF-8, and every format names
// that very file: each reference in the SFZ file, the Decent Sampler file (read by an XML
// reader) and the manifest (read by a strict JSON reader) resolves to a file, and info shows
// the controls without acting on them.
TEST(Hostile, HostileNamesResolveInEveryFormat) {
    const std::string names = "Half\xEF\xBF\xBE\nSur\xED\xA0\x80g\nCaf\xE9\n\xC2\x9B"
                              "31mRed\nTab\there\na<b>&\"c'\n\xD0\xA2\xD1\x91\xD0\xBF\xD0"
                              "\xBB\xD1\x8B\xD0\xB9 \xD0\xBF\xD1\x8D\xD0\xB4";
    const hostility hostileNames{{"KELVANORIX_HOSTILE_NAMES", names}};
    const auto info = cli({"info", hostile});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_NE(info.out.find("\\xC2\\x9B31mRed"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\xD0\xA2\xD1\x91\xD0\xBF"), std::string::npos); // Cyrillic stays

    for (const char* format : {"sfz", "dspreset", "wav", "sf2"}) {
        testing::temporaryFolder folder;
        const auto dump = cli({"dump", hostile, "--programs", "all", "--format", format,
                               "--no-detect-end", "--note-ms", "20", "--out", folder.path(),
                               "--name", "Set", "--manifest", folder.file("m.jsonl")});
        ASSERT_EQ(dump.exitCode, 0) << format << dump.err;
        std::istringstream manifest(testing::readFile(folder.file("m.jsonl")));
        int lines = 0;
        for (std::string line; std::getline(manifest, line); ++lines) {
            const auto file = nlohmann::json::parse(line)["file"].get<std::string>();
            EXPECT_TRUE(fs::exists(folder.file(file))) << format << ": " << file;
        }
        EXPECT_EQ(lines, 7) << format;
        std::vector<std::string> references; // relative to the folder
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string text = testing::readFile(entry.path().string());
            if (entry.path().extension() == ".sfz") {
                std::istringstream in(text);
                for (std::string line; std::getline(in, line);)
                    if (line.rfind("sample=", 0) == 0)
                        references.push_back(line.substr(7));
            } else if (entry.path().extension() == ".dspreset") {
                QXmlStreamReader xml(QByteArray::fromStdString(text));
                while (!xml.atEnd())
                    if (xml.readNext() == QXmlStreamReader::StartElement &&
                        xml.name().toString() == "sample")
                        references.push_back(
                            xml.attributes().value("path").toString().toStdString());
                EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            }
        }
        if (std::string(format) == "sfz" || std::string(format) == "dspreset") {
            EXPECT_EQ(references.size(), 7u) << format;
        }
        for (const std::string& reference : references)
            EXPECT_TRUE(fs::exists(folder.file(reference))) << format << ": " << reference;
    }
    const auto newline =
        cli({"dump", hostile, "--name", "Two\nLines", "--out", testing::temporaryFolder().path()});
    EXPECT_EQ(newline.exitCode, 2);
    EXPECT_NE(newline.err.find("holds a control character"), std::string::npos) << newline.err;
}

// A dump is counted before it is planned: one of tens of millions of recordings is refused at
// once with its count and length, never built; the limit is the user's to set.
TEST(Hostile, APlanTooLargeIsRefusedBeforeItIsMade) {
    testing::temporaryFolder folder;
    std::string names;
    for (int i = 0; i < 4000; ++i)
        names += "P" + std::to_string(i) + "\n";
    const hostility many{{"KELVANORIX_HOSTILE_NAMES", names}};
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* says; // on standard error, or standard output when it succeeds
    } rows[] = {
        {{"--programs", "all", "--velocity-layers", "16", "--round-robin", "8", "--from", "C0",
          "--to", "G9", "--format", "sfz"},
         2,
         "the dump would make 59392000 recordings, at least 687 days of sound: more than the "
         "1000000 a dump may make"},
        {{"--from", "C3", "--to", "C4", "--step", "12", "--max-recordings", "1"},
         2,
         "would make 2 recordings"},
        {{"--from", "C3", "--to", "C4", "--step", "12", "--max-recordings", "2"},
         0,
         "recordings: 2"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arguments = {"dump", hostile, "--out", folder.path(), "--dry-run"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const auto result = cli(arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_NE((row.exitCode == 0 ? result.out : result.err).find(row.says), std::string::npos)
            << result.err;
    }
}

} // namespace
} // namespace kelvanorix
