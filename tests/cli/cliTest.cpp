// kelvanorix-cli as a user runs it.

#include "tests/support/testSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::runProgram;

testing::commandResult cli(const std::vector<std::string>& arguments) {
    return runProgram("kelvanorix-cli", arguments);
}

TEST(Cli, InfoListsThePrograms) {
    const auto result = cli({"info", testing::demoPluginPath()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("name: Kelvanorix Demo\nkind: instrument\nparameters: 7\n"
                               "programs: 6\n0: Soft Sine\n1: Bright Saw\n",
                               0),
              0u)
        << result.out;
    EXPECT_EQ(result.err, ""); // diagnostics only with --verbose
    const auto verbose = cli({"info", "--verbose", testing::demoPluginPath()});
    EXPECT_NE(verbose.err.find("numParams: 7"), std::string::npos);
}

TEST(Cli, BadInputIsRefusedClearly) {
    testing::temporaryFolder folder;
    const std::string text = folder.write("notes.so", "not a library");
    const std::string demo = testing::demoPluginPath();
    const std::string out = folder.path();
    struct row {
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    };
    const std::vector<row> rows = {
        {{"dump", folder.file("absent.so"), "--out", out}, 2, "does not exist"},
        {{"dump", text, "--out", out}, 1, "Error while loading VST plugin."},
        {{"dump", testing::fixturePath("effect"), "--out", out}, 1, "Not a VSTi plugin!"},
        {{"dump", demo, "--program", "6", "--out", out}, 2, "program 6 does not exist"},
        {{"dump", demo, "--program", "-1", "--out", out}, 2, "program -1 does not exist"},
        {{"dump", demo, "--from", "H3", "--out", out}, 2, "unknown note \"H3\""},
        {{"dump", demo, "--from", "E#3", "--out", out}, 2, "unknown note"},
        {{"dump", demo, "--to", "C9", "--out", out}, 2, "unknown note \"C9\""},
        {{"dump", demo, "--from", "120", "--out", out}, 2, "unknown note"},
        {{"dump", demo, "--velocity", "0", "--out", out}, 2, "velocity"},
        {{"dump", demo, "--velocity", "128", "--out", out}, 2, "velocity"},
        {{"dump", demo, "--keydown-ms", "-1", "--out", out}, 2, "--keydown-ms cannot be negative"},
        {{"dump", demo, "--note-ms", "-1", "--out", out}, 2, "--note-ms cannot be negative"},
        {{"dump", demo, "--from", "C4", "--to", "C3", "--out", out}, 2, "lies above"},
        {{"dump", demo, "--out", folder.file("missing")}, 2, "does not exist"},
        {{"dump", demo, "--name", "a/b", "--out", out}, 2, "path separator"},
        {{"dump", demo, "--name", "..", "--out", out}, 2, "not a file name"},
        {{"dump", demo, "--format", "mp3", "--out", out}, 2, "mp3"},
        {{"dump", demo, "--detect-end", "--no-detect-end", "--out", out}, 2, "excludes"},
        {{"dump"}, 2, "PLUGIN"},
        {{}, 2, "subcommand"},
        {{"play", demo}, 2, "subcommand"},
    };
    for (const row& r : rows) {
        std::string shown;
        for (const std::string& a : r.arguments)
            shown += a + " ";
        const auto result = cli(r.arguments);
        EXPECT_EQ(result.exitCode, r.exitCode) << shown << "\n" << result.err;
        EXPECT_NE(result.err.find(r.says), std::string::npos) << shown << "\n" << result.err;
        EXPECT_EQ(result.out, "") << shown;
    }
    EXPECT_EQ(testing::readFile(text), "not a library");
}

TEST(Cli, DumpPrintsTheFilesItWrote) {
    testing::temporaryFolder folder;
    const auto result = cli({"dump", testing::demoPluginPath(), "--program", "4", "--from", "F#4",
                             "--to", "G4", "--format", "wav", "--out", folder.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              folder.file("Pluck_F#4.wav") + "\n" + folder.file("Pluck_G-4.wav") + "\n");
    EXPECT_NE(result.err.find("G-4 (2 of 2)"), std::string::npos) << result.err;
}

} // namespace
} // namespace kelvanorix
