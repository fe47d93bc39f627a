/*
 * Follows notes, commands and parameters from the host's calls to what the plugin receives. Notes
 * are first queued in the machine and handed over when the next block is worked, so the tests play
 * a block before they read the delivered events. Besides the queue the machine remembers the last
 * note of each channel, which a later note-off relies on. The fixture's log is emptied after
 * loading; from then on it gathers events and calls over all blocks of a test.
 */
#include "tests/plugins/fixtureLog.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <gtest/gtest.h>
#include <vector>

namespace kelvanorix {
namespace {

using namespace vst;

// The MIDI bytes are plain char; without the cast a status such as 0x90 would come out negative
// where char is signed.
unsigned byteOf(const VstMidiEvent& e, int i) {
    return static_cast<unsigned char>(e.midiData[i]);
}

// A loaded recorder (or another fixture) whose log starts empty.
class VstMachineNotes : public ::testing::Test {
protected:
    // The log is looked up only after the load, when the library is in memory, and then cleared so
    // that the calls made by loading don't count.
    void loadFixture(const char* name) {
        ASSERT_TRUE(machine.load(testing::fixturePath(name).c_str()));
        log = &testing::fixtureLog(name);
        log->clear();
    }
    void SetUp() override { loadFixture("recorder"); }

    // Returns the log's own list and not a copy: it holds all events since the log was cleared,
    // and a further block adds to it.
    const std::vector<fixture::deliveredEvent>& deliver() {
        machine.work(&machine.signal, 64);
        return log->events;
    }

    testing::diagnosticCapture quiet;
    vstMachine machine;
    fixture::log* log = nullptr;
};

TEST_F(VstMachineNotes, NoteOnEventBytes) {
    EXPECT_TRUE(machine.noteOn(0, 60, 100));
    const auto& events = deliver();
    ASSERT_EQ(events.size(), 1u);
    const VstMidiEvent& e = events[0].event;
    EXPECT_EQ(e.type, kVstMidiType);
    EXPECT_EQ(e.byteSize, 24);
    EXPECT_EQ(e.deltaFrames, 0);
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.noteLength, 0);
    EXPECT_EQ(e.noteOffset, 0);
    // The status byte is 0x90 plus the channel, here 0; on channel 3 it becomes 0x93, and a
    // note-off there 0x83.
    EXPECT_EQ(byteOf(e, 0), 0x90u);
    EXPECT_EQ(byteOf(e, 1), 60u);
    EXPECT_EQ(byteOf(e, 2), 100u);
    EXPECT_EQ(byteOf(e, 3), 0u);
    EXPECT_EQ(e.detune, 0);
    EXPECT_EQ(e.noteOffVelocity, 127);
    EXPECT_EQ(e.reserved1, 0);
    EXPECT_EQ(e.reserved2, 0);
    EXPECT_EQ(machine.nEvents, 0);
    EXPECT_EQ(machine.lastNote[0], 60);
}

TEST_F(VstMachineNotes, NoteOffEventBytes) {
    // Nothing has been played on the channel, so there is no note to release and nothing is
    // queued.
    EXPECT_FALSE(machine.noteOff(0));
    EXPECT_EQ(machine.nEvents, 0);
    machine.noteOn(3, 60, 0x1FF); // only the low 8 bits of the velocity travel
    EXPECT_TRUE(machine.noteOff(3));
    // The first note-off has made the channel forget its note, so a second one finds nothing to
    // release.
    EXPECT_FALSE(machine.noteOff(3));
    const auto& events = deliver();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(byteOf(events[0].event, 0), 0x93u);
    EXPECT_EQ(byteOf(events[0].event, 2), 0xFFu);
    const VstMidiEvent& off = events[1].event;
    EXPECT_EQ(byteOf(off, 0), 0x83u);
    EXPECT_EQ(byteOf(off, 1), 60u);
    // A valid data byte: amsynth ignores a note-off with 0x80 there, and its notes never end.
    EXPECT_EQ(byteOf(off, 2), 0x40u);
    EXPECT_EQ(off.noteOffVelocity, 0);
    // Both events were queued before the block and arrive together, in the order they were made.
    EXPECT_EQ(events[1].blockEvents, 2);
    EXPECT_EQ(machine.lastNote[3], vstMachine::noNote);
}

// Every MIDI note is played, the top octave's (121 to 127) too; no note below 0 exists.
TEST_F(VstMachineNotes, PlaysEveryMidiNote) {
    EXPECT_FALSE(machine.noteOn(0, -1, 100));
    EXPECT_TRUE(machine.noteOn(0, 127, 100));
    EXPECT_EQ(machine.nEvents, 1);
    EXPECT_EQ(machine.lastNote[0], 127);
}

TEST_F(VstMachineNotes, SecondNoteOnReplacesTheRememberedNote) {
    machine.noteOn(0, 60, 100);
    machine.noteOn(0, 64, 100);
    machine.noteOff(0);
    const auto& events = deliver();
    // Two note-ons and one note-off: the second note doesn't release the first by itself, and the
    // note-off names 64, not 60.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(byteOf(events[2].event, 0), 0x80u);
    EXPECT_EQ(byteOf(events[2].event, 1), 64u);
}

TEST_F(VstMachineNotes, NoteOffNote) {
    machine.noteOn(0, 62, 100);
    // A note of -1 stands for the one remembered on the channel, and using it up makes the next
    // such call fail. A note given by number is released even if none was started.
    EXPECT_TRUE(machine.noteOffNote(0, -1)); // the remembered note
    EXPECT_FALSE(machine.noteOffNote(0, -1));
    EXPECT_TRUE(machine.noteOffNote(1, 60)); // nothing started on channel 1
    const auto& events = deliver();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(byteOf(events[1].event, 0), 0x80u);
    EXPECT_EQ(byteOf(events[1].event, 1), 62u);
    EXPECT_EQ(byteOf(events[2].event, 0), 0x81u);
    EXPECT_EQ(byteOf(events[2].event, 1), 60u);
}

// The queue holds 32 events. The notes run from 20 to 52; the 32nd, note 51, is the last to
// arrive, while note 52 still returns true and becomes the remembered one.
TEST_F(VstMachineNotes, The33rdEventIsLostButRemembered) {
    for (int i = 0; i < 33; ++i)
        EXPECT_TRUE(machine.noteOn(0, static_cast<std::int8_t>(20 + i), 100));
    EXPECT_EQ(machine.nEvents, 32);
    EXPECT_EQ(machine.lastNote[0], 52);
    const auto& events = deliver();
    ASSERT_EQ(events.size(), 32u);
    EXPECT_EQ(events[0].blockEvents, 32);
    EXPECT_EQ(byteOf(events[31].event, 1), 51u);
    deliver();
    EXPECT_EQ(log->events.size(), 32u); // nothing left over for the next block
}

TEST_F(VstMachineNotes, EventsArriveAtTheStartOfTheNextBlock) {
    machine.work(&machine.signal, 64);
    machine.noteOn(0, 60, 100);
    machine.work(&machine.signal, 64);
    ASSERT_EQ(log->events.size(), 1u);
    // The first block took frames 0 to 63, so a note queued after it arrives at frame 64.
    EXPECT_EQ(log->events[0].frame, 64);
}

TEST_F(VstMachineNotes, AnEffectsQueueIsNotDelivered) {
    vstMachine effect;
    ASSERT_TRUE(effect.load(testing::fixturePath("effect").c_str()));
    fixture::log& effectLog = testing::fixtureLog("effect");
    effectLog.clear();
    effect.noteOn(0, 60, 100);
    effect.work(&effect.signal, 64);
    EXPECT_TRUE(effectLog.events.empty());
    // The plugin did play the block; only the events were kept from it.
    EXPECT_EQ(effectLog.audioCalls, 1);
}

TEST_F(VstMachineNotes, CommandSetProgram) {
    EXPECT_TRUE(machine.command(vstMachine::commandSetProgram, 5));
    EXPECT_EQ(machine.currentProgram, 5);
    ASSERT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(log->calls[0].opcode, effSetProgram);
    EXPECT_EQ(log->calls[0].value, 5);
    // Another command number is answered with true as well but doesn't reach the plugin: the log
    // still holds one call.
    EXPECT_TRUE(machine.command(7, 5));
    EXPECT_EQ(log->calls.size(), 1u);
}

TEST_F(VstMachineNotes, ParametersGoThroughThePlugin) {
    EXPECT_TRUE(machine.setParameter(1, 0.75f));
    EXPECT_EQ(machine.params[1].value, 0.75f);
    ASSERT_EQ(log->parameterSets.size(), 1u);
    EXPECT_EQ(log->parameterSets[0].index, 1);
    EXPECT_EQ(machine.getParameter(1), 0.75f);
    // The value is asked of the plugin and not taken from the machine's own copy, hence the
    // counted call.
    EXPECT_EQ(log->parameterGets, 1);
    char text[64] = {};
    EXPECT_TRUE(machine.getParameterDisplay(1, text));
    EXPECT_STREQ(text, "0.750");
}

TEST(VstMachineEmpty, AMachineWithoutPluginCallsNothing) {
    vstMachine machine;
    EXPECT_TRUE(machine.command(vstMachine::commandSetProgram, 2));
    EXPECT_EQ(machine.currentProgram, 2);
    EXPECT_TRUE(machine.noteOn(0, 60, 100));
    // Without a plugin the block still counts as played: all 64 frames are reported, the signal is
    // silent and the machine is marked as worked.
    EXPECT_EQ(machine.work(&machine.signal, 64), 64);
    EXPECT_EQ(machine.signal.channel[0][0], 0.0f);
    EXPECT_TRUE(machine.worked);
}

} // namespace
} // namespace kelvanorix
