#include "platform/assertion.h"
#include "platform/dynamicLibrary.h"
#include "platform/fixedText.h"
#include "platform/paths.h"
#include "platform/userMessage.h"
#include "tests/support/testSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

TEST(AssertionDeathTest, NamesExpressionSourceAndLine) {
    EXPECT_DEATH(KELVANORIX_ASSERT(false, "params && index<nParams", "machine"),
                 "Assertion failed: params && index<nParams, machine, line [0-9]+");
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

} // namespace
} // namespace kelvanorix
