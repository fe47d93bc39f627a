#include "tests/dump/dumpTestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace kelvanorix {
namespace {

// Points the system's temporary folder at a folder of the test, so capture files can be seen.
class temporaryFolderRedirect {
public:
    explicit temporaryFolderRedirect(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR"))
            previous = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~temporaryFolderRedirect() {
        if (previous.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previous.c_str(), 1);
    }

private:
    std::string previous;
};

class DumpFailures : public testing::DumpTest {
protected:
    void SetUp() override { load("recorder"); }

    bool capturesLeft() const { return !std::filesystem::is_empty(captures.path()); }

    testing::temporaryFolder captures;
    temporaryFolderRedirect redirect{captures.path()};
};

TEST_F(DumpFailures, NoPluginAndCancelledDialog) {
    host.deleteMachine(0);
    settings = shortNotes(true);
    EXPECT_EQ(run(), dumpResult::noPlugin);
    EXPECT_EQ(observer.messages, std::vector<std::string>{"VSTi not loaded!"});

    load("recorder");
    observer.messages.clear();
    settings.outBaseName.clear();
    setRange(settings, 60, 48);
    EXPECT_EQ(run(), dumpResult::nothingToWrite);
    EXPECT_EQ(observer.messages, std::vector<std::string>{"Incorrect notes!"});
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(DumpFailures, BaseNamesCannotLeaveTheFolder) {
    for (const char* name : {"../escape", "sub/name", "back\\slash", ".", ".."}) {
        observer.messages.clear();
        settings = shortNotes(true);
        settings.outBaseName = name;
        EXPECT_EQ(run(), dumpResult::failed) << name;
        ASSERT_EQ(observer.messages.size(), 1u);
        EXPECT_NE(observer.messages[0].find(name), std::string::npos);
    }
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_EQ(safeBaseName("Pad / Strings\\2"), "Pad _ Strings_2");
    EXPECT_EQ(safeBaseName(".."), "_");
    EXPECT_EQ(safeBaseName(""), "_");
    EXPECT_EQ(safeBaseName("Init"), "Init");
}

TEST_F(DumpFailures, AFolderThatCannotBeWritten) {
    for (const bool soundFont : {true, false}) {
        observer.messages.clear();
        settings = shortNotes(soundFont);
        settings.outDirectory = folder.file("missing");
        EXPECT_EQ(run(), dumpResult::failed);
        ASSERT_EQ(observer.messages.size(), 1u);
        const std::string expected =
            folder.file(soundFont ? "missing/Piano.sf2" : "missing/Piano_C-3.wav");
        EXPECT_EQ(observer.messages[0], "Cannot create the file \"" + expected + "\".");
        EXPECT_FALSE(capturesLeft());
    }
}

TEST_F(DumpFailures, AFullDiskLeavesNoIncompleteFile) {
    struct row {
        bool soundFont;
        long noteMs;
        long limit;
        const char* failing; // the file the message names, or "capture"
    };
    const row rows[] = {
        {false, 2000, 100 * 1024, "Piano_C-3.wav"}, // the WAV file outgrows the limit
        {true, 2000, 100 * 1024, "capture"},        // so does the capture file
        {true, 2, 4 * 1024, "Piano.sf2"},           // the captures fit, the bank does not
    };
    for (const row& r : rows) {
        observer.messages.clear();
        settings = shortNotes(r.soundFont);
        setRange(settings, 48, 60);
        settings.noteTimeMs = r.noteMs;
        {
            testing::fileSizeLimit limit(r.limit);
            EXPECT_EQ(run(), dumpResult::failed) << r.failing;
        }
        ASSERT_EQ(observer.messages.size(), 1u) << r.failing;
        const std::string& message = observer.messages[0];
        EXPECT_EQ(message.rfind("Cannot write the file \"", 0), 0u) << message;
        if (std::string(r.failing) != "capture") {
            EXPECT_NE(message.find(folder.file(r.failing)), std::string::npos) << message;
        }
        EXPECT_TRUE(filesInFolder().empty()) << r.failing;
        EXPECT_FALSE(capturesLeft()) << r.failing;
    }
}

TEST_F(DumpFailures, AStoppedDumpKeepsOnlyFinishedFiles) {
    // A 2 ms note is asked once, after its first block; stop inside the third note.
    settings = shortNotes(false);
    setRange(settings, 48, 60);
    observer.stopAfter = 2;
    EXPECT_EQ(run(), dumpResult::stopped);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Piano_C#3.wav", "Piano_C-3.wav"}));
    EXPECT_TRUE(observer.messages.empty());

    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directory(folder.path());
    settings.outSoundFont = true;
    observer.stopQuestions = 0;
    EXPECT_EQ(run(), dumpResult::stopped);
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_FALSE(capturesLeft());
}

TEST_F(DumpFailures, ProgressReachesTheEnd) {
    settings = shortNotes(false);
    setRange(settings, 48, 50);
    settings.noteTimeMs = 500;
    ASSERT_EQ(run(), dumpResult::written);
    ASSERT_FALSE(observer.reports.empty());
    double last = -1.0;
    for (const dumpProgress& p : observer.reports) {
        EXPECT_GE(p.fraction(), last);
        last = p.fraction();
    }
    EXPECT_EQ(observer.reports.back().noteIndex, 3);
    EXPECT_EQ(last, 1.0);
    EXPECT_GT(observer.reports.size(), 3u * 2); // more than one report a note
}

} // namespace
} // namespace kelvanorix
