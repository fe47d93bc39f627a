// Windows plugins sampled on Linux, as a user runs kelvanorix-cli: the Windows worker under Wine
// records the demo instrument built as a DLL exactly as the Linux build records its .so, with
// several workers too; a DLL that crashes costs its note, or fails the dump as its sound is kept;
// what cannot be loaded says why.

#include "platform/wine.h"
#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

using testing::cli;

// Each test of this suite gets a fresh fixture, so the build folder is read before SetUp runs and
// the test bodies can rely on it being non-empty.
class WindowsPlugins : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp keeps the test body from running at all, so a machine with no
        // Windows build reports these tests as skipped, not failed.
        if (windowsBuild.empty())
            GTEST_SKIP() << "no Windows build given";
    }

    // The name may hold a subfolder: "test/noMain" becomes <build>/plugins/test/noMain.dll. The
    // result is a Unix path, which has to go through wine::windowsPath before a Windows program is
    // given it.
    std::string dll(const std::string& name) const {
        return windowsBuild + "/plugins/" + name + ".dll";
    }

    const std::string windowsBuild = testing::environmentValue("KELVANORIX_WINDOWS_BUILD");
};

// The same code built for each system, in workers of each system: the same files.
TEST_F(WindowsPlugins, RecordLikeTheLinuxBuild) {
    struct row {
        const char* format;
        const char* jobs;
        std::vector<std::string> files;
    };
    // From C3 to E3 in steps of 2 semitones there are three notes, C, D and E: one file each as
    // WAV, or all in a single bank as SF2.
    const std::vector<row> rows = {
        {"sf2", "1", {"Organ.sf2"}},
        {"wav", "2", {"Organ_C-3.wav", "Organ_D-3.wav", "Organ_E-3.wav"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.format);
        testing::temporaryFolder windows;
        testing::temporaryFolder linux;
        const std::vector<std::string> options = {
            "--program",       "5",         "--from", "C3",       "--to",   "E3",     "--step", "2",
            "--no-detect-end", "--note-ms", "400",    "--format", r.format, "--jobs", r.jobs};
        // Only the plugin and the output folder differ between the two runs; the options, the
        // number of jobs included, are shared, so a difference in the files comes from the
        // plugin's build or its worker.
        auto run = [&](const std::string& plugin, const testing::temporaryFolder& out) {
            std::vector<std::string> arguments = {"dump", plugin, "--out", out.path()};
            arguments.insert(arguments.end(), options.begin(), options.end());
            return cli(arguments);
        };
        const testing::commandResult onWine =
            run(windowsBuild + "/plugins/kelvanorix-demo.dll", windows);
        ASSERT_EQ(onWine.exitCode, 0) << onWine.err;
        ASSERT_EQ(run(testing::demoPluginPath(), linux).exitCode, 0);
        for (const std::string& file : r.files) {
            const std::string recorded = testing::readFile(windows.file(file));
            // Two empty contents would compare equal below, so the Windows recording must first
            // prove to hold something.
            ASSERT_FALSE(recorded.empty()) << file;
            // Compared with == inside EXPECT_TRUE so that a mismatch prints the file's name and
            // not the binary contents of both files.
            EXPECT_TRUE(recorded == testing::readFile(linux.file(file))) << file;
        }
        // Equal files could still both be silent, so the Windows take is also listened to: the
        // first half of its left channel must lie above -30 dB.
        if (r.files.front().ends_with(".wav")) {
            const testing::stereo take = testing::readWav(windows.file(r.files.front()));
            EXPECT_GT(testing::levelDb(take.left, 0, take.left.size() / 2), -30.0);
        } else {
            // Keys between the steps play from the bank, at their own pitch.
            testing::bankPlayer player(windows.file(r.files.front()));
            ASSERT_TRUE(player.loaded);
            // C3 is key 48 and the next recorded key is 50, so key 49 has no sample of its own.
            // Its pitch is 440 * 2^(-20/12), about 138.6 Hz. The tolerance of 0.3 % is about 0.4
            // Hz, while a neighbouring key is almost 6 % away, so a sample played without
            // transposing fails.
            const testing::stereo played = player.play(49, testing::testRate);
            const double expected = 440.0 * std::pow(2.0, (49 - 69) / 12.0);
            EXPECT_NEAR(testing::fundamental(played.left, testing::testRate / 4,
                                             testing::testRate / 2, expected),
                        expected, expected * 0.003);
        }
    }
}

// The Windows build of the command line, under Wine, with two Windows workers it starts itself:
// the Linux build's files, the sound kept beside them among them, and the crash of a plugin
// reported as in the Linux build.
TEST_F(WindowsPlugins, TheWindowsCommandLineRecordsTheSame) {
    const std::string wine = testing::environmentValue("KELVANORIX_WINE");
    if (wine.empty())
        GTEST_SKIP() << "no Wine given";
    testing::temporaryFolder windows;
    testing::temporaryFolder linux;
    auto onWindows = [&](const std::vector<std::string>& arguments) {
        std::string line = "'" + wine + "' '" + windowsBuild + "/bin/kelvanorix-cli.exe'";
        for (const std::string& argument : arguments)
            line += " '" + argument + "'";
        line += " >'" + windows.file("out") + "' 2>'" + windows.file("err") + "' </dev/null";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::vector<std::string> options = {
        "--program", "5",   "--from",   "C3",  "--to",   "D3", "--no-detect-end",
        "--note-ms", "300", "--format", "wav", "--jobs", "2"};
    std::vector<std::string> arguments = {"dump", wine::windowsPath(dll("kelvanorix-demo")),
                                          "--out", wine::windowsPath(windows.path())};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_EQ(onWindows(arguments), 0) << testing::readFile(windows.file("err"));
    arguments = {"dump", testing::demoPluginPath(), "--out", linux.path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_EQ(cli(arguments).exitCode, 0);
    // The sound kept beside them too, which a Windows worker writes over a file of the front
    // end's: Windows refuses that while the front end holds the file open.
    for (const char* file : {"Organ_C-3.wav", "Organ_C#3.wav", "Organ_D-3.wav", "Organ.fxp"}) {
        const std::string recorded = testing::readFile(windows.file(file));
        ASSERT_FALSE(recorded.empty()) << file << testing::readFile(windows.file("err"));
        EXPECT_TRUE(recorded == testing::readFile(linux.file(file))) << file;
    }

    EXPECT_EQ(onWindows({"dump", wine::windowsPath(dll("test/crashesOnC4")), "--from", "C4", "--to",
                         "C#4", "--no-detect-end", "--note-ms", "200", "--out",
                         wine::windowsPath(windows.path()), "--name", "take"}),
              1); // C4 is skipped
    EXPECT_NE(testing::readFile(windows.file("err"))
                  .find("The plugin crashed while recording C-4 (exception 0xC0000005); these "
                        "notes were skipped: C-4."),
              std::string::npos)
        << testing::readFile(windows.file("err"));
    EXPECT_TRUE(fs::exists(windows.file("take.sf2")));
}

TEST_F(WindowsPlugins, InfoNamesTheirPrograms) {
    const testing::commandResult info =
        cli({"info", windowsBuild + "/plugins/kelvanorix-demo.dll"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // rfind with position 0 can match only at the start, so this checks a prefix. Programs count
    // from 0: the six end at number 5, the Organ that the recording tests choose with "--program
    // 5".
    EXPECT_EQ(info.out.rfind("name: Kelvanorix Demo\nkind: instrument\nparameters: 7\nprograms: 6\n"
                             "0: Soft Sine\n",
                             0),
              0u)
        << info.out;
    EXPECT_NE(info.out.find("\n5: Organ\n"), std::string::npos) << info.out;
}

// Wine's first start, while it makes its prefix, is a step the user sees; later starts are not.
TEST_F(WindowsPlugins, TheFirstStartOfWineShows) {
    // The prefix named here doesn't exist yet inside the fresh folder, so the first call has to
    // make it and the second finds it made.
    testing::temporaryFolder folder;
    const std::string usual = testing::environmentValue("WINEPREFIX");
    setenv("WINEPREFIX", folder.file("prefix").c_str(), 1);
    const testing::commandResult first = cli({"info", dll("kelvanorix-demo")});
    const testing::commandResult second = cli({"info", dll("kelvanorix-demo")});
    // The environment belongs to the whole process, so the usual prefix is put back before the
    // checks and later tests don't run in a folder that is about to go.
    setenv("WINEPREFIX", usual.c_str(), 1);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("Starting Wine…\n"), std::string::npos) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err.find("Starting Wine…"), std::string::npos) << second.err;
    // The notice goes to the error output only; what a script would read from standard output is
    // the same both times.
    EXPECT_EQ(first.out, second.out);
}

// The Windows worker tells of the crash; the note is tried once more and skipped, the others
// are written, and the dump, which lacks a note, fails.
TEST_F(WindowsPlugins, OneThatCrashesCostsItsNote) {
    testing::temporaryFolder out;
    const testing::commandResult dump =
        cli({"dump", dll("test/crashesOnC4"), "--from", "B3", "--to", "C#4", "--no-detect-end",
             "--note-ms", "200", "--out", out.path(), "--name", "take"});
    EXPECT_EQ(dump.exitCode, 1) << dump.err;
    EXPECT_NE(dump.err.find("The plugin crashed while recording C-4 (exception 0xC0000005); these "
                            "notes were skipped: C-4."),
              std::string::npos)
        << dump.err;
    EXPECT_TRUE(fs::exists(out.file("take.sf2")));
}

// A Windows plugin that crashes, fails or gives a state past the limit as its sound is kept, in
// the Windows worker: the dump fails naming the file and the reason, and keeps its recording.
TEST_F(WindowsPlugins, ASoundThatCannotBeKeptFailsTheDump) {
    const struct {
        const char* how;
        const char* says;
    } rows[] = {{"crash", "the plugin crashed (exception 0xC0000005)"},
                {"fail", "the plugin gave no sound (its chunk was empty)"},
                {"huge", "the plugin's sound is larger than a preset file may be (256 MiB)"}};
    for (const auto& row : rows) {
        testing::temporaryFolder out;
        setenv("KELVANORIX_FIXTURE_STATE", row.how, 1);
        const testing::commandResult dump =
            cli({"dump", dll("test/chunky"), "--from", "C3", "--to", "C3", "--no-detect-end",
                 "--note-ms", "100", "--format", "wav", "--out", out.path(), "--name", "T"});
        unsetenv("KELVANORIX_FIXTURE_STATE");
        EXPECT_EQ(dump.exitCode, 1) << row.how << dump.err;
        EXPECT_NE(
            dump.err.find("Cannot write the file \"" + out.file("T.fxp") + "\": " + row.says + "."),
            std::string::npos)
            << dump.err;
        EXPECT_TRUE(fs::exists(out.file("T_C-3.wav"))) << row.how;
        EXPECT_FALSE(fs::exists(out.file("T.fxp"))) << row.how;
    }
}

// A CLAP file and a VST3 bundle built for Windows record in the Windows worker as their Linux
// builds do here (the sine's level, within a hundredth of a dB: the two systems' sine functions
// may differ in their last bits), named with '#' and the plugin's id or name; a crash costs its
// note.
TEST_F(WindowsPlugins, Vst3AndClapRecordLikeTheLinuxBuilds) {
    const std::string linuxFixtures = fs::path(testing::fixturePath("recorder")).parent_path();
    const struct {
        std::string module;
        std::string sine;
        std::string crash;
    } rows[] = {{"/clap/fixtures.clap", "#kelvanorix.fixture.sine", "#kelvanorix.fixture.midiMono"},
                {"/vst3/fixtures.vst3", "#Fixture Sine", "#Fixture Crash"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.module);
        testing::temporaryFolder out;
        const std::vector<std::string> options = {"--from", "A4",       "--format", "wav",
                                                  "--out",  out.path(), "--jobs",   "1"};
        auto dump = [&](const std::string& plugin, const std::string& name) {
            std::vector<std::string> arguments = {"dump", plugin, "--name", name};
            arguments.insert(arguments.end(), options.begin(), options.end());
            return cli(arguments);
        };
        const testing::commandResult onWine =
            dump(windowsBuild + "/plugins/test" + row.module + row.sine, "windows");
        ASSERT_EQ(onWine.exitCode, 0) << onWine.err;
        ASSERT_EQ(dump(linuxFixtures + row.module + row.sine, "linux").exitCode, 0);
        const testing::stereo windows = testing::readWav(out.file("windows_A-4.wav"));
        const testing::stereo linux = testing::readWav(out.file("linux_A-4.wav"));
        EXPECT_EQ(windows.left.size(), linux.left.size());
        EXPECT_NEAR(testing::levelDb(windows, 0, 22050), testing::levelDb(linux, 0, 22050), 0.01);
        const testing::commandResult crashed =
            cli({"dump", windowsBuild + "/plugins/test" + row.module + row.crash, "--from", "B3",
                 "--to", "C#4", "--format", "wav", "--out", out.path(), "--name", "crash"});
        EXPECT_EQ(crashed.exitCode, 1) << crashed.err;
        EXPECT_NE(crashed.err.find("The plugin crashed while recording C-4 (exception "
                                   "0xC0000005); these notes were skipped: C-4."),
                  std::string::npos)
            << crashed.err;
    }
}

// A PE header and nothing else: the machine it names is all that is read.
std::string peHeader(std::uint16_t machine) {
    // "MZ" and 0x3A zeros fill the bytes up to 0x3C, where a DOS header keeps the offset of the PE
    // header. The four bytes of 0x40 written there end at 0x40, exactly where the signature
    // follows.
    std::string bytes = "MZ" + std::string(0x3A, '\0') + testing::le32(0x40);
    // The length 4 is given because a string made from the bare literal would end at the first
    // '\0' and lose half the signature.
    return bytes + std::string("PE\0\0", 4) + testing::le16(machine) + std::string(32, '\0');
}

TEST_F(WindowsPlugins, SayWhyTheyCannotBeLoaded) {
    testing::temporaryFolder folder;
    const std::string old32 = folder.write("Old Synth.dll", peHeader(0x014C));
    const std::string arm = folder.write("Arm Synth.dll", peHeader(0xAA64));
    const std::string oldClap = folder.write("Old Synth.clap", peHeader(0x014C));
    fs::create_directories(folder.file("Old Synth.vst3/Contents/x86-win"));
    folder.write("Old Synth.vst3/Contents/x86-win/Old Synth.vst3", peHeader(0x014C));
    const std::string oldVst3 = folder.file("Old Synth.vst3");
    const std::string demo = windowsBuild + "/plugins/kelvanorix-demo.dll";
    struct row {
        std::vector<std::string> arguments;
        const char* path; // in place of the PATH, when set
        std::string says;
    };
    const std::vector<row> rows = {
        {{"info", demo}, "/nonexistent", "Install it with \"sudo apt install wine wine64\"."},
        {{"info", old32},
         nullptr,
         "is a 32-bit Windows plugin. Only 64-bit Windows plugins can be loaded so far."},
        {{"info", arm}, nullptr, "is a Windows plugin for a processor other than x86"},
        {{"info", oldClap}, nullptr, "is a 32-bit Windows plugin."},
        {{"info", oldVst3}, nullptr, "is a 32-bit Windows plugin."},
        {{"dump", windowsBuild + "/plugins/test/clap/fixtures.clap", "--in-process", "--out",
          folder.path()},
         nullptr,
         "cannot be loaded in this process"},
        {{"dump", demo, "--in-process", "--out", folder.path()},
         nullptr,
         "cannot be loaded in this process"},
        {{"info", demo, "--wine", "/no/such/wine"},
         nullptr,
         "Wine (\"/no/such/wine\") could not be started."},
        {{"info", dll("test/noMain")},
         nullptr,
         "Error while loading VST plugin.\nkelvanorix-cli: no VST entry point (main or "
         "VSTPluginMain)"},
    };
    const std::string path = testing::environmentValue("PATH");
    for (const row& r : rows) {
        SCOPED_TRACE(r.arguments[1]);
        if (r.path)
            setenv("PATH", r.path, 1);
        const testing::commandResult result = cli(r.arguments);
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace kelvanorix
