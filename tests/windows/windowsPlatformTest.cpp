// The Windows side of the platform layer and the VST host, built for Windows and run there (or
// under Wine): paths with '\', the Windows loader and its error texts, temporary and staged files,
// and the demo instrument loaded as a DLL. The program runs in the folder of the Windows build.

#include "kernel/machineHost.h"
#include "platform/childProcess.h"
#include "platform/dynamicLibrary.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "platform/temporaryFile.h"
#include "vsthost/vstMachine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

// The demo instrument of the same build: plugins\ beside bin\.
std::string demoDll() {
    return joinPath(fs::path(programFolder()).parent_path().string(),
                    "plugins\\kelvanorix-demo.dll");
}

// What the C runtime of a child makes of the command line we give it (as CommandLineToArgvW
// splits it, which follows the same rules).
std::vector<std::string> splitBack(const std::string& line) {
    const std::wstring wide(line.begin(), line.end()); // the cases are ASCII
    int count = 0;
    wchar_t** words = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> split;
    for (int i = 0; i < count; ++i) {
        const std::wstring word(words[i]);
        split.emplace_back(word.begin(), word.end());
    }
    LocalFree(words);
    return split;
}

// Every argument reaches the child as it was given: spaces, quotes, and backslashes before a
// quote or at the end (a folder "C:\out\" once swallowed the closing quote and the arguments
// after it).
TEST(WindowsChildProcess, ArgumentsReachTheChildAsGiven) {
    const std::vector<std::string> arguments = {"plain",
                                                "two words",
                                                "C:\\out\\",
                                                "\\\\server\\share",
                                                "say \"hi\"",
                                                "back\\\"quote",
                                                "trailing\\\\",
                                                "",
                                                "C:\\Program Files\\VSTPlugins\\Synth.dll"};
    const std::string program = "C:\\kelvanorix\\kelvanorix-worker.exe";
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(splitBack(childProcess::commandLine(program, arguments)), expected);
}

TEST(WindowsPaths, JoinWithBackslashes) {
    EXPECT_EQ(joinPath("C:\\out", "Take.sf2"), "C:\\out\\Take.sf2");
    EXPECT_EQ(joinPath("C:\\out\\", "Take.sf2"), "C:\\out\\Take.sf2");
    EXPECT_EQ(joinPath("", "Take.sf2"), "Take.sf2");
    EXPECT_EQ(fs::path(siblingProgram("kelvanorix-worker")).filename().string(),
              "kelvanorix-worker.exe");
}

TEST(WindowsLoader, OpensLooksUpAndSaysWhyNot) {
    dynamicLibrary library;
    ASSERT_TRUE(library.open(demoDll())) << library.lastError();
    EXPECT_NE(library.symbol("VSTPluginMain"), nullptr);
    EXPECT_NE(library.symbol("main"), nullptr);
    EXPECT_EQ(library.symbol("noSuchSymbol"), nullptr);
    library.close();
    EXPECT_FALSE(library.isOpen());

    const fs::path text = fs::temp_directory_path() / "kelvanorix-not-a-library.dll";
    std::ofstream(text) << "not a library";
    EXPECT_FALSE(library.open(text.string()));
    // The path, the system's words, the number.
    EXPECT_EQ(library.lastError().rfind(text.string() + ": ", 0), 0u) << library.lastError();
    EXPECT_NE(library.lastError().find("(error 193)"), std::string::npos) << library.lastError();
    EXPECT_EQ(library.lastError().find("%1"), std::string::npos) << library.lastError();
    fs::remove(text);

    EXPECT_FALSE(library.open("C:\\no\\such\\plugin.dll"));
    EXPECT_EQ(library.lastError().rfind("C:\\no\\such\\plugin.dll: ", 0), 0u)
        << library.lastError();
}

TEST(WindowsFiles, TemporaryAndStagedFiles) {
    std::string path;
    {
        const temporaryFile file;
        ASSERT_TRUE(file.isOpen());
        path = file.path();
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(std::fputs("frames", file.stream()) >= 0, true);
    }
    EXPECT_FALSE(fs::exists(path)) << path;

    const fs::path folder = fs::temp_directory_path() / "kelvanorix-staged";
    fs::create_directories(folder);
    std::ofstream(folder / "Take.sf2") << "older";
    {
        stagedFile staged(folder.string(), "Take.sf2");
        ASSERT_TRUE(staged.isReady()) << staged.error();
        std::ofstream(staged.stagingPath(), std::ios::binary) << "newer";
        ASSERT_TRUE(staged.commit()) << staged.error();
    }
    std::ifstream result(folder / "Take.sf2");
    std::string content;
    result >> content;
    EXPECT_EQ(content, "newer");
    {
        stagedFile abandoned(folder.string(), "Other.sf2");
        ASSERT_TRUE(abandoned.isReady());
    }
    result.close();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

TEST(WindowsHost, LoadsTheDemoInstrument) {
    machineHost host{vstMachine::factory()};
    ASSERT_TRUE(host.loadMachine(machineHost::masterSlot, demoDll().c_str()))
        << host.lastLoadFailure();
    const machineBody& machine = *host.machineAt(machineHost::masterSlot);
    EXPECT_STREQ(machine.name, "Kelvanorix Demo");
    EXPECT_EQ(machine.nPrograms, 6);
    EXPECT_EQ(machine.kind, kindInstrument);
}

} // namespace
} // namespace kelvanorix
