/*
 * Checks how the host opens, questions, refuses and lets go of a plugin library. The fixture
 * libraries note the calls they receive in a log, and the tests compare that log, the machine's
 * fields and the captured diagnostic text with what they expect. A log belongs to the loaded
 * library and is shared by whoever has it open, so a test that reads one first takes its own
 * handle, which also empties the log. The refusals go through the host that owns the slots,
 * because what remains in a slot matters there as much as the reason given.
 */
#include "kernel/machineHost.h"
#include "tests/plugins/fixtureLog.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using namespace vst;
using testing::diagnosticCapture;
using testing::fixturePath;

// Reduces the log to its opcodes, in order of arrival, so that a whole call sequence can be
// compared at once.
std::vector<VstInt32> opcodes(const fixture::log& log) {
    std::vector<VstInt32> result;
    for (const fixture::dispatchCall& call : log.calls)
        result.push_back(call.opcode);
    return result;
}

// Keeps a fixture library resident, so its log can be read after a machine has let it go.
class residentFixture {
public:
    // The handle is declared before the log and so is initialised first; the library is already in
    // memory when its log is looked up. Clearing the log removes what an earlier test in the same
    // process may have left there.
    explicit residentFixture(const std::string& name)
        : handle(dlopen(fixturePath(name).c_str(), RTLD_NOW)), log(testing::fixtureLog(name)) {
        log.clear();
    }
    // Gives back only this object's own reference. The reference log must not be used afterwards,
    // since the library may be unloaded here.
    ~residentFixture() { dlclose(handle); }
    residentFixture(const residentFixture&) = delete;
    residentFixture& operator=(const residentFixture&) = delete;

    void* handle;
    fixture::log& log;
};

TEST(VstMachineLoad, OpensThePluginInOrder) {
    residentFixture fixture("recorder");
    diagnosticCapture capture;
    vstMachine machine;
    const std::string path = fixturePath("recorder");
    ASSERT_TRUE(machine.load(path.c_str()));

    // The order matters: the product is asked for before effOpen, the sample rate and block size
    // are set before effMainsChanged switches the plugin on, and the names are read last. Two
    // parameters give two pairs of name and label, and three programs give three indexed queries.
    const std::vector<VstInt32> expected = {effGetVstVersion,
                                            effGetProductString,
                                            effOpen,
                                            effSetProgram,
                                            effSetSampleRate,
                                            effSetBlockSize,
                                            effMainsChanged,
                                            effGetParamName,
                                            effGetParamLabel,
                                            effGetParamName,
                                            effGetParamLabel,
                                            effGetProgramNameIndexed,
                                            effGetProgramNameIndexed,
                                            effGetProgramNameIndexed};
    EXPECT_EQ(opcodes(fixture.log), expected);
    const auto& calls = fixture.log.calls;
    // Positions in the list above: 3 selects program 0, 4 and 5 set 44100 Hz and 256 frames, 6
    // switches on, 9 asks for the name of parameter 1 and 13 for that of program 2.
    EXPECT_EQ(calls[3].value, 0);
    EXPECT_EQ(calls[4].opt, 44100.0f);
    EXPECT_EQ(calls[5].value, 256);
    EXPECT_EQ(calls[6].value, 1);
    EXPECT_EQ(calls[9].index, 1);
    EXPECT_EQ(calls[13].index, 2);

    EXPECT_EQ(machine.kind, kindInstrument);
    EXPECT_EQ(machine.vstVersion, 2400);
    EXPECT_EQ(machine.currentProgram, 0);
    EXPECT_STREQ(machine.name, "Recorder");
    ASSERT_EQ(machine.nParams, 2);
    EXPECT_STREQ(machine.params[0].name, "Left level");
    EXPECT_STREQ(machine.params[0].label, "amp");
    EXPECT_EQ(machine.params[0].maximum, 1.0f);
    ASSERT_EQ(machine.nPrograms, 3);
    EXPECT_STREQ(machine.programNames[2].data(), "Program 2");

    // The folder is expected without its closing slash, so the path is cut just before the last
    // one.
    const std::string folder = path.substr(0, path.rfind('/'));
    EXPECT_EQ(capture.text(), "numParams: 2\nname: 'Left level'\nlabel: 'amp'\n"
                              "name: 'Right level'\nlabel: 'amp'\npath: '" +
                                  folder + "'\nfilename: 'recorder.so'\n");
    EXPECT_STREQ(machine.filename, "recorder.so");
}

TEST(VstMachineLoad, ClosesThePluginWhenDestroyed) {
    residentFixture fixture("recorder");
    diagnosticCapture quiet;
    {
        vstMachine machine;
        ASSERT_TRUE(machine.load(fixturePath("recorder").c_str()));
        EXPECT_EQ(fixture.log.instances, 1);
        // Drops the calls made by loading, so that only those of the destructor remain to be
        // compared.
        fixture.log.calls.clear();
    }
    EXPECT_EQ(opcodes(fixture.log), (std::vector<VstInt32>{effMainsChanged, effClose}));
    // The value 0 switches the plugin off, which has to happen before effClose. The count of
    // instances falls from 1 back to 0, so the effect itself is gone too.
    EXPECT_EQ(fixture.log.calls[0].value, 0);
    EXPECT_EQ(fixture.log.instances, 0);
}

TEST(VstMachineLoad, ProgramNamesFromPluginsWithoutTheIndexedQuery) {
    residentFixture fixture("oldProgramNames");
    diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(fixturePath("oldProgramNames").c_str()));
    ASSERT_EQ(machine.nPrograms, 3);
    // Comparing a char pointer with a std::string compares the text and not the addresses.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(machine.programNames[static_cast<std::size_t>(i)].data(),
                  "Program " + std::to_string(i));
    // Without the indexed query a plugin can name only its selected program. Reading the names
    // therefore moves the selection, and loading has to end by selecting program 0 again.
    const fixture::dispatchCall& last = fixture.log.calls.back();
    EXPECT_EQ(last.opcode, effSetProgram);
    EXPECT_EQ(last.value, 0);
}

TEST(VstMachineLoad, FailuresCallNothingKeepTheSlotAndSayWhy) {
    testing::temporaryFolder folder;
    const std::string textFile = folder.write("notes.so", "this is no library\n");
    // Long enough to hold an ELF header, unlike the 19 bytes of the text file, so the loader gets
    // as far as judging the contents. The bytes are the same on each run; the first is 0 because i
    // is 0, and an ELF file starts with 0x7F.
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>(i * 2654435761u >> 13);
    const std::string randomBytes = folder.write("noise.so", noise);
    residentFixture noEffect("noEffect");
    residentFixture badMagic("badMagic");
    // The reason needs to be only a part of the reported failure, since the loader may put a path
    // before it. A null log means that there is no fixture whose calls could be checked.
    struct row {
        std::string path;
        const char* reason;
        fixture::log* log; // the fixture that must not have been called
    };
    const std::vector<row> rows = {
        {"/nonexistent/synth.so", "No such file or directory", nullptr},
        {textFile, "notes.so: file too short", nullptr}, // the loader's own words
        {randomBytes, "noise.so: invalid ELF header", nullptr},
        {folder.path(), "Is a directory", nullptr},
        {fixturePath("noMain"), "no VST entry point (main or VSTPluginMain)", nullptr},
        {fixturePath("noEffect"), "the entry returned no plugin", &noEffect.log},
        {fixturePath("badMagic"), "not a VST 2 plugin", &badMagic.log},
        {"", "no file named", nullptr},
    };
    diagnosticCapture capture;
    machineHost host{vstMachine::factory()};
    // A successful load comes first: it leaves no failure text and puts a machine into slot 0 that
    // each refused load must leave in place.
    ASSERT_TRUE(host.loadMachine(0, fixturePath("recorder").c_str()));
    EXPECT_EQ(host.lastLoadFailure(), "");
    machineBody* const earlier = host.machineAt(0);
    for (const row& r : rows) {
        // The captured text keeps growing over the rows. Its length before the load is where the
        // search starts, so a message from an earlier row can't satisfy this one.
        const std::string before = capture.text();
        EXPECT_FALSE(host.loadMachine(0, r.path.c_str())) << r.path;
        EXPECT_NE(host.lastLoadFailure().find(r.reason), std::string::npos)
            << r.path << ": " << host.lastLoadFailure();
        EXPECT_EQ(host.machineAt(0), earlier) << r.path;
        EXPECT_NE(capture.text().find("machine not loaded\n", before.size()), std::string::npos);
        EXPECT_EQ(host.probeMachine(r.path.c_str()), 0) << r.path;
        // Checked after both the load and the probe, so neither may have called the plugin's
        // dispatcher.
        if (r.log) {
            EXPECT_TRUE(r.log->calls.empty()) << r.path;
        }
    }
}

TEST(VstMachineLoad, TheVst24EntryAloneIsEnough) {
    residentFixture fixture("modernEntry");
    diagnosticCapture quiet;
    // RTLD_NOLOAD gives a handle only if the library is already in memory, here through the
    // fixture above. It still counts as a reference, which the dlclose below gives back without
    // unloading the library.
    void* const handle = dlopen(fixturePath("modernEntry").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(dlsym(handle, "main"), nullptr);
    dlclose(handle);
    vstMachine machine;
    ASSERT_TRUE(machine.load(fixturePath("modernEntry").c_str())) << machine.loadFailure();
    EXPECT_STREQ(machine.name, "Recorder");
    // A fresh machine does the probing, so the answer can't come from the one that has just been
    // loaded.
    EXPECT_EQ(vstMachine().probe(fixturePath("modernEntry").c_str()), kindInstrument);
}

// A bare file name means the file in the current folder, not one the loader would search for.
TEST(VstMachineLoad, ABareFileNameIsInTheCurrentFolder) {
    const std::string fixtures =
        fixturePath("recorder").substr(0, fixturePath("recorder").rfind('/'));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(fixtures);
    diagnosticCapture quiet;
    vstMachine machine;
    // The current folder belongs to the whole process. The result is kept and the folder put back
    // before anything is checked, so later tests find the folder they expect.
    const bool loaded = machine.load("recorder.so");
    std::filesystem::current_path(before);
    EXPECT_TRUE(loaded) << machine.loadFailure();
}

TEST(VstMachineLoad, ProbeTellsWhatTheFileIs) {
    residentFixture fixture("effect");
    vstMachine machine;
    // The answers are checked as plain numbers: 2 for an effect and 1 for an instrument below,
    // while a refused file gives 0 in the test of failures.
    EXPECT_EQ(machine.probe(fixturePath("effect").c_str()), 2);
    // A probe leaves nothing behind: the library is closed, no effect is kept, and the instance
    // made for the question is gone. It may query the plugin, but must not send effOpen.
    EXPECT_FALSE(machine.library.isOpen());
    EXPECT_EQ(machine.effect, nullptr);
    for (const fixture::dispatchCall& call : fixture.log.calls)
        EXPECT_NE(call.opcode, effOpen);
    EXPECT_EQ(fixture.log.instances, 0);
    vstMachine other;
    EXPECT_EQ(other.probe(fixturePath("recorder").c_str()), 1);
}

TEST(VstMachineLoad, EffectsLoadAsEffects) {
    diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(fixturePath("effect").c_str()));
    EXPECT_EQ(machine.kind, kindEffect);
    EXPECT_STREQ(machine.name, "Effect");
}

TEST(TrimSpaces, OnlySpacesAtBothEnds) {
    struct row {
        const char* text;
        const char* trimmed;
    };
    const row rows[] = {
        {"  Cutoff  ", "Cutoff"}, {"   ", ""},      {"", ""}, {"\tQ ", "\tQ"},
        {"Low Pass", "Low Pass"}, {" a b ", "a b"},
    };
    for (const row& r : rows) {
        // The trimming works in place, so the constant text of the row is copied into a writable
        // buffer first.
        char text[32];
        std::strcpy(text, r.text);
        vstMachine::trimSpaces(text);
        EXPECT_STREQ(text, r.trimmed) << '"' << r.text << '"';
    }
}

// A suite whose name ends in DeathTest is run by GoogleTest before the others. Each statement dies
// in a child process, so the machine here stays usable for the next one.
TEST(VstMachineDeathTest, AssertionsNameTheHost) {
    diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(fixturePath("recorder").c_str()));
    char text[32];
    // The recorder has two parameters, so index 2 is the first one outside the range.
    EXPECT_DEATH(machine.getParameter(2), "index<nParams, vsthost");
    EXPECT_DEATH(machine.getParameterDisplay(2, text), "index<nParams && text, vsthost");
    EXPECT_DEATH(machine.work(&machine.signal, 0), "input && nSamples, vsthost");
    EXPECT_DEATH(vstMachine::trimSpaces(nullptr), "string, vsthost");
}

} // namespace
} // namespace kelvanorix
