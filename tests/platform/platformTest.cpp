#include "platform/assertion.h"
#include "platform/childProcess.h"
#include "platform/dynamicLibrary.h"
#include "platform/fixedText.h"
#include "platform/libraryFormat.h"
#include "platform/numberText.h"
#include "platform/paths.h"
#include "platform/userMessage.h"
#include "platform/wine.h"
#include "tests/support/testSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

TEST(AssertionDeathTest, NamesExpressionSourceAndLine) {
    EXPECT_DEATH(KELVANORIX_ASSERT(false, "params && index<nParams", "machine"),
                 "Assertion failed: params && index<nParams, machine, line [0-9]+");
}

// Numbers for files: a '.' whatever the locale, at most the digits asked, the shortest way.
TEST(NumberText, WritesWhatFilesRead) {
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {0.25, "0.25"}, {2.0, "2"}, {30.23456, "30.23"}, {0.00001, "1e-05"}, {-1.5, "-1.5"}};
    for (const auto& row : rows)
        EXPECT_EQ(numberText(row.value, 4), row.text);
}

TEST(JoinPath, UsesOneSeparator) {
    struct row {
        const char* folder;
        const char* name;
        const char* joined;
    };
    const row rows[] = {
        {"/tmp/out", "Piano.sf2", "/tmp/out/Piano.sf2"},
        {"/tmp/out/", "Piano.sf2", "/tmp/out/Piano.sf2"},
        {"", "Piano.sf2", "Piano.sf2"},
    };
    for (const row& r : rows)
        EXPECT_EQ(joinPath(r.folder, r.name), r.joined) << r.folder;
}

TEST(FixedText, CutsAndPadsTheField) {
    struct row {
        const char* text;
        std::string terminated; // the 6-byte field after copyTerminated
        std::string padded;     // and after copyPadded
    };
    const row rows[] = {
        {"", std::string(6, '\0'), std::string(6, '\0')},
        {"abc", std::string("abc\0\0\0", 6), std::string("abc\0\0\0", 6)},
        {"abcdef", std::string("abcde\0", 6), "abcdef"},
        {"abcdefgh", std::string("abcde\0", 6), "abcdef"},
    };
    for (const row& r : rows) {
        char field[6];
        std::memset(field, 'x', sizeof field);
        copyTerminated(field, r.text);
        EXPECT_EQ(std::string(field, sizeof field), r.terminated) << r.text;
        std::memset(field, 'x', sizeof field);
        copyPadded(field, r.text);
        EXPECT_EQ(std::string(field, sizeof field), r.padded) << r.text;
    }
}

TEST(UserMessage, GoesToTheInstalledHandlerAndBack) {
    {
        testing::messageRecorder recorder;
        userMessage("VSTi not loaded!", "Kelvanorix");
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].first, "VSTi not loaded!");
        EXPECT_EQ(recorder.messages[0].second, "Kelvanorix");
    }
    ::testing::internal::CaptureStderr();
    userMessage("Incorrect notes!", "Kelvanorix");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Kelvanorix: Incorrect notes!\n");
}

TEST(DynamicLibrary, OpensLooksUpAndReportsFailure) {
    dynamicLibrary library;
    EXPECT_FALSE(library.open("/nonexistent/plugin.so"));
    EXPECT_FALSE(library.isOpen());
    EXPECT_FALSE(library.lastError().empty());
    EXPECT_EQ(library.symbol("main"), nullptr);

    ASSERT_TRUE(library.open(testing::fixturePath("recorder")));
    EXPECT_NE(library.symbol("main"), nullptr);
    EXPECT_EQ(library.symbol("noSuchSymbol"), nullptr);

    ASSERT_TRUE(library.open(testing::fixturePath("noMain")));
    EXPECT_EQ(library.symbol("main"), nullptr);
    library.close();
    EXPECT_FALSE(library.isOpen());
}

// A DOS header that points at a PE header naming machine, at peOffset.
std::string peFile(std::uint16_t machine, std::uint32_t peOffset = 0x40) {
    std::string bytes = "MZ" + std::string(0x3A, '\0') + testing::le32(peOffset);
    bytes.resize(std::max<std::size_t>(bytes.size(), peOffset), '\0');
    return bytes + std::string("PE\0\0", 4) + testing::le16(machine);
}

// Only the first bytes count, never the name; anything cut short is no Windows library.
TEST(LibraryFormat, ReadsTheMachineOfAWindowsLibrary) {
    testing::temporaryFolder folder;
    struct row {
        const char* name;
        std::string bytes;
        libraryFormat format;
    };
    const std::vector<row> rows = {
        {"x64.so", peFile(0x8664), libraryFormat::windows64},
        {"x86.dll", peFile(0x014C), libraryFormat::windows32},
        {"arm64.dll", peFile(0xAA64), libraryFormat::windowsOther},
        {"far.dll", peFile(0x8664, 0x200), libraryFormat::windows64},
        {"dos.dll", "MZ" + std::string(0x3A, '\0') + testing::le32(0x40) + "NE",
         libraryFormat::other},
        {"past-end.dll", "MZ" + std::string(0x3A, '\0') + testing::le32(0x7FFFFFF0),
         libraryFormat::other},
        {"into-dos-header.dll", peFile(0x8664).replace(0x3C, 4, testing::le32(4)),
         libraryFormat::other},
        {"short.dll", "MZ", libraryFormat::other},
        {"machine-cut.dll", peFile(0x8664).substr(0, 0x45), libraryFormat::other},
        {"text.dll", "not a library", libraryFormat::other},
        {"empty.dll", "", libraryFormat::other},
    };
    for (const row& r : rows)
        EXPECT_EQ(libraryFormatOf(folder.write(r.name, r.bytes)), r.format) << r.name;
    EXPECT_EQ(libraryFormatOf(testing::fixturePath("recorder")), libraryFormat::other);
    EXPECT_EQ(libraryFormatOf(folder.file("missing.dll")), libraryFormat::other);
}

TEST(Wine, SeesPathsOnDriveZ) {
    EXPECT_EQ(wine::windowsPath("/home/me/VST/Big Synth.dll"), "Z:\\home\\me\\VST\\Big Synth.dll");
    EXPECT_EQ(wine::windowsPath("/tmp/a/../b/./c.raw"), "Z:\\tmp\\b\\c.raw");
    const std::string relative = wine::windowsPath("take.raw");
    EXPECT_EQ(relative.rfind("Z:\\", 0), 0u) << relative;
    EXPECT_TRUE(relative.ends_with("\\take.raw")) << relative;
}

// The child gets the entries on top of this process's environment, in place of those of the
// same name.
TEST(ChildProcess, AddsToTheEnvironment) {
    setenv("KELVANORIX_KEPT", "kept", 1);
    setenv("KELVANORIX_REPLACED", "old", 1);
    childProcess child("/bin/sh",
                       {"-c", "echo \"$KELVANORIX_KEPT $KELVANORIX_REPLACED $KELVANORIX_ADDED\""},
                       {"KELVANORIX_REPLACED=new", "KELVANORIX_ADDED=added"});
    ASSERT_TRUE(child.started());
    std::vector<std::string> lines;
    while (child.receive(lines, 1000) && lines.empty()) {
    }
    EXPECT_EQ(child.wait(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "kept new added");
    unsetenv("KELVANORIX_KEPT");
    unsetenv("KELVANORIX_REPLACED");
}

} // namespace
} // namespace kelvanorix
