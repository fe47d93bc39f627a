#include "platform/assertion.h"
#include "platform/childProcess.h"
#include "platform/dynamicLibrary.h"
#include "platform/fixedText.h"
#include "platform/libraryFormat.h"
#include "platform/numberText.h"
#include "platform/ownFile.h"
#include "platform/paths.h"
#include "platform/temporaryFile.h"
#include "platform/userMessage.h"
#include "platform/utf8Text.h"
#include "platform/wine.h"
#include "tests/support/testSupport.h"

#include <algorithm>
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
        // Never inside a UTF-8 character (a Cyrillic name): its bytes go whole or not at all.
        {"ab\xD0\xA2\xD1\x91", std::string("ab\xD0\xA2\0\0", 6), "ab\xD0\xA2\xD1\x91"},
        {"abcd\xE2\x82\xAC", std::string("abcd\0\0", 6), std::string("abcd\0\0", 6)},
        // Bytes that are not UTF-8 (Latin-1) are cut where they fall.
        {"abcd\xE9\xE9\xE9", std::string("abcd\xE9\0", 6), "abcd\xE9\xE9"},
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

// Names in any bytes become text every writer holds: one replacement for each byte that is
// not part of a well-formed character and for each character a name may not hold.
TEST(Utf8Text, NamesBecomeTextEveryWriterHolds) {
    const struct {
        const char* text;
        const char* clean;
    } rows[] = {
        {"Pad \xD0\xA2\xD1\x91", "Pad \xD0\xA2\xD1\x91"}, // Cyrillic stays
        {"Caf\xE9", "Caf_"},                              // Latin-1
        {"\xC0\xAFx", "__x"},                             // an overlong '/'
        {"S\xED\xA0\x80", "S___"},                        // a surrogate
        {"F\xEF\xBF\xBE", "F_"},                          // U+FFFE, which XML refuses
        {"\xC2\x9B"
         "31m",
         "_31m"},                                 // C1's CSI
        {"a\tb\nc\x7F", "a_b_c_"},                // C0 and DEL
        {"\xF4\x90\x80\x80", "____"},             // past U+10FFFF
        {"\xE2\x82", "__"},                       // cut short
        {"\xF0\x9F\x8E\xB9", "\xF0\x9F\x8E\xB9"}, // outside the BMP
    };
    for (const auto& row : rows)
        EXPECT_EQ(cleanName(row.text), row.clean) << row.text;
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

// The files a dump writes stay in this process: a worker started while they are open (one in
// place of a worker that crashed) holds none of them.
TEST(ChildProcess, InheritsNoFileADumpWrites) {
    testing::temporaryFolder folder;
    std::FILE* const own = openOwnFile(folder.file("bank.sf2"), "wb");
    ASSERT_NE(own, nullptr);
    const temporaryFile spill;
    ASSERT_TRUE(spill.isOpen());
    childProcess child("/bin/sh",
                       {"-c", "for f in /proc/self/fd/*; do readlink \"$f\"; done; true"});
    ASSERT_TRUE(child.started());
    std::vector<std::string> lines;
    while (child.receive(lines, 1000)) {
    }
    EXPECT_EQ(child.wait(), 0);
    EXPECT_FALSE(lines.empty());
    for (const std::string& held : {folder.file("bank.sf2"), spill.path()})
        EXPECT_EQ(std::find(lines.begin(), lines.end(), held), lines.end()) << held;
    std::fclose(own);
}

} // namespace
} // namespace kelvanorix
