#include "tests/dump/dumpTestSupport.h"

#include "kernel/sampleRoutines.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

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
    static std::string soundFontOrWav(bool soundFont) {
        return soundFont ? "Piano.sf2" : "Piano_C-3.wav";
    }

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
}

TEST(SafeBaseName, FromPresetNames) {
    struct row {
        const char* preset;
        int program;
        const char* name;
    };
    const row rows[] = {
        {"Init", 0, "Init"},
        {"Pad / Strings\\2", 0, "Pad _ Strings_2"},
        {"..", 0, "_"},
        {"Bass  ", 3, "Bass"},
        {" Lead", 3, " Lead"},
        // Unnamed programs (amsynth has a hundred) must not share one file name.
        {"", 3482, "Program 3482"},
        {"   ", 7, "Program 7"},
    };
    for (const row& r : rows)
        EXPECT_EQ(safeBaseName(r.preset, r.program), r.name) << '"' << r.preset << '"';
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
        EXPECT_EQ(observer.messages[0],
                  "Cannot create the file \"" + expected + "\": No such file or directory.");
        EXPECT_FALSE(capturesLeft());
    }
}

// A name taken by a folder is refused before any note is recorded, and the folder stays.
TEST_F(DumpFailures, ANameTakenByAFolder) {
    for (const bool soundFont : {true, false}) {
        const std::string name = soundFont ? "Piano.sf2" : "Piano_C-3.wav";
        std::filesystem::create_directory(folder.file(name));
        observer.messages.clear();
        settings = shortNotes(soundFont);
        EXPECT_EQ(run(), dumpResult::failed);
        EXPECT_EQ(observer.messages,
                  std::vector<std::string>{"Cannot create the file \"" + folder.file(name) +
                                           "\": Is a directory."});
        EXPECT_TRUE(std::filesystem::is_directory(folder.file(name)));
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{name});
        std::filesystem::remove(folder.file(name));
    }
}

TEST_F(DumpFailures, AFullDiskLeavesNoIncompleteFileAndTheUsersFileAlone) {
    struct row {
        bool soundFont;
        long noteMs;
        long limit;
        const char* failing; // the file the message names, or a temporary file's kind
    };
    const row rows[] = {
        {false, 2000, 100 * 1024, "Piano_C-3.wav"}, // the WAV file outgrows the limit
        {true, 2000, 100 * 1024, "capture"},        // so does the capture file
        {true, 2, 8 * 1024, "samples"},             // the captures fit, the bank's samples do not
    };
    for (const row& r : rows) {
        observer.messages.clear();
        const std::string existing = soundFontOrWav(r.soundFont);
        folder.write(existing, "the user's file");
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
        EXPECT_NE(message.find("\": File too large."), std::string::npos) << message;
        if (std::string(r.failing).find('.') != std::string::npos) {
            EXPECT_NE(message.find(folder.file(r.failing)), std::string::npos) << message;
        }
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{existing}) << r.failing;
        EXPECT_EQ(testing::readFile(folder.file(existing)), "the user's file");
        EXPECT_FALSE(capturesLeft()) << r.failing;
        std::filesystem::remove(folder.file(existing));
    }
}

TEST_F(DumpFailures, AStoppedDumpKeepsOnlyFinishedFiles) {
    // An earlier dump's file of the note that will not finish stays as it was.
    folder.write("Piano_D-3.wav", "an earlier take");
    // A 2 ms note is asked once, after its first block; stop inside the third note.
    settings = shortNotes(false);
    setRange(settings, 48, 60);
    observer.stopAfter = 2;
    EXPECT_EQ(run(), dumpResult::stopped);
    EXPECT_EQ(filesInFolder(),
              (std::vector<std::string>{"Piano_C#3.wav", "Piano_C-3.wav", "Piano_D-3.wav"}));
    EXPECT_EQ(testing::readFile(folder.file("Piano_D-3.wav")), "an earlier take");
    EXPECT_TRUE(observer.messages.empty());

    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directory(folder.path());
    settings.format = outputFormat::soundFont;
    observer.stopQuestions = 0;
    EXPECT_EQ(run(), dumpResult::stopped);
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_FALSE(capturesLeft());
}

TEST_F(DumpFailures, FinishedFilesReplaceOldOnesWithTheUsualPermissions) {
    for (const bool soundFont : {true, false}) {
        const std::string name = soundFontOrWav(soundFont);
        folder.write(name, "old");
        settings = shortNotes(soundFont);
        ASSERT_EQ(run(), dumpResult::written);
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{name});
        EXPECT_NE(testing::readFile(folder.file(name)), "old");
        // As any new file: what the umask leaves of rw-rw-rw-, not the temporary file's rw-------.
        const mode_t mask = umask(0);
        umask(mask);
        struct stat status {};
        ASSERT_EQ(stat(folder.file(name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << name;
        EXPECT_FALSE(capturesLeft());
        std::filesystem::remove(folder.file(name));
    }
}

// An exception thrown by the plugin (on its second note, C#3) ends the dump as a failed one:
// its text is shown, the unfinished file and the capture are gone, and the WAV writer is
// closed, so the next dump starts clean.
TEST_F(DumpFailures, AnExceptionFromThePluginEndsTheDump) {
    for (const bool soundFont : {true, false}) {
        load("throws");
        observer.messages.clear();
        settings = shortNotes(soundFont);
        setRange(settings, 48, 50);
        EXPECT_EQ(run(), dumpResult::failed);
        EXPECT_EQ(observer.messages,
                  std::vector<std::string>{
                      "The dump failed while recording C#3: the fixture throws on note 49"});
        EXPECT_FALSE(wavOut.isOpen());
        EXPECT_EQ(filesInFolder(), soundFont ? std::vector<std::string>{}
                                             : std::vector<std::string>{"Piano_C-3.wav"});
        EXPECT_FALSE(capturesLeft());

        load("recorder");
        ASSERT_EQ(run(), dumpResult::written);
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directory(folder.path());
    }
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
    EXPECT_EQ(observer.reports.back().index, 3);
    EXPECT_EQ(last, 1.0);
    EXPECT_GT(observer.reports.size(), 3u * 2); // more than one report a note
}

TEST_F(DumpFailures, NoCaptureFileOutlivesASuccessfulBank) {
    settings = shortNotes(true);
    setRange(settings, 48, 50);
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_FALSE(capturesLeft());
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"Piano.sf2"});
}

// A machine of two programs that plays a constant level, nothing in its second program, and
// whose blocks fail (failedBlocks) while failingNote is held: a program, or a note, of its own
// failing while the rest sounds, which no fixture library shows.
class scriptedMachine : public machineBody {
public:
    scriptedMachine() {
        nPrograms = 2;
        programNames = {programName{"Sounds"}, programName{"Silent"}};
    }
    bool load(const char*) override { return true; }
    bool setProgram(int program) override {
        currentProgram = program;
        return true;
    }
    bool noteOn(int, std::int8_t note, int) override {
        held = note;
        return true;
    }
    bool noteOff(int) override {
        held = -1;
        return true;
    }
    int work(machineSignal*, int nSamples) override {
        const bool fails = held >= 0 && held == failingNote;
        failed += fails ? 1 : 0;
        for (float* channel : signal.channel)
            fillSamples(channel, currentProgram == 1 || fails ? 0.0f : 0.5f, nSamples);
        worked = true;
        return nSamples;
    }
    long long failedBlocks() const override { return failed; }

    int failingNote = -1;

private:
    int held = -1;
    long long failed = 0;
};

// A program of which no note sounded is an empty instrument, and a note whose blocks the plugin
// failed is no recording: either fails the dump, named, though the rest sounds; the failed note
// is not named again as one that came out silent.
TEST_F(DumpFailures, ASilentProgramOrAFailedNoteFailsTheDump) {
    const struct {
        std::vector<int> programs;
        int failingNote;
        dumpResult result;
        std::vector<std::string> messages;
    } rows[] = {
        {{0}, -1, dumpResult::written, {}},
        {{0, 1},
         -1,
         dumpResult::failed,
         {"These programs gave no sound, every note of them silent or undefined, so they make no "
          "instrument: program 1: Silent."}},
        {{0},
         49,
         dumpResult::failed,
         {"The plugin failed to process these notes, which hold silence where it failed: C#3."}},
    };
    for (const auto& row : rows) {
        host.useFactory(
            {[] { return std::make_unique<scriptedMachine>(); }, [](const char*) { return 1; }});
        ASSERT_TRUE(host.loadMachine(0, "scripted"));
        dynamic_cast<scriptedMachine&>(machine()).failingNote = row.failingNote;
        settings = shortNotes(false);
        setRange(settings, 48, 50);
        settings.programs = row.programs;
        observer.messages.clear();
        EXPECT_EQ(run(), row.result) << row.failingNote;
        EXPECT_EQ(observer.messages, row.messages);
    }
}

} // namespace
} // namespace kelvanorix
