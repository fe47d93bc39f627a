#include "tests/dump/dumpTestSupport.h"

#include "tests/support/audioSupport.h"

#include <algorithm>

namespace kelvanorix {
namespace {

class WavOutput : public testing::DumpTest {
protected:
    void SetUp() override { log = &load("recorder"); }
    fixture::log* log = nullptr;
};

TEST_F(WavOutput, ASingleNoteHasNoFlush) {
    settings = shortNotes(false);
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"Piano_C-3.wav"});
    EXPECT_EQ(observer.files, std::vector<std::string>{folder.file("Piano_C-3.wav")});
    EXPECT_EQ(log->framesProcessed, 128); // the two recorded blocks, nothing after them
}

TEST_F(WavOutput, ASeriesFlushesAfterEveryNote) {
    settings = shortNotes(false);
    setRange(settings, 48, 60);
    ASSERT_EQ(run(), dumpResult::written);
    const std::vector<std::string> files = filesInFolder();
    ASSERT_EQ(files.size(), 13u);
    EXPECT_EQ(files.front(), "Piano_A#3.wav");
    EXPECT_EQ(observer.files.front(), folder.file("Piano_C-3.wav"));
    EXPECT_EQ(observer.files.back(), folder.file("Piano_C-4.wav"));
    EXPECT_EQ(log->framesProcessed, 13 * (128 + 1024 * 256));
    // Each note-on arrives after the previous note's flush.
    ASSERT_EQ(log->events.size(), 26u);
    EXPECT_EQ(log->events[2].frame, 128 + 1024 * 256);
}

// Every MIDI note reaches a VST 2 plugin, the top octave's too (G9 is note 127): a plugin that
// sounds only while a note is held sounds in each recording.
TEST_F(WavOutput, EveryMidiNotePlays) {
    load("gated");
    settings = shortNotes(false);
    setRange(settings, 118, 127);
    settings.keyDownMs = 10;
    settings.noteTimeMs = 10;
    ASSERT_EQ(run(), dumpResult::written);
    ASSERT_EQ(observer.reports.empty(), false);
    EXPECT_TRUE(observer.messages.empty()) << observer.messages.front();
    ASSERT_EQ(observer.files.size(), 10u);
    for (const std::string& file : observer.files) {
        const testing::stereo sound = testing::readWav(file);
        EXPECT_GT(*std::max_element(sound.left.begin(), sound.left.end()), 0.4f) << file;
    }
}

TEST_F(WavOutput, SharpsAndStartAboveEnd) {
    settings = shortNotes(false);
    settings.startNoteIndex = 6; // F#
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"Piano_F#3.wav"});

    setRange(settings, 60, 48);
    EXPECT_EQ(run(), dumpResult::nothingToWrite);
    EXPECT_EQ(observer.messages, std::vector<std::string>{"Incorrect notes!"});
    EXPECT_EQ(filesInFolder().size(), 1u);
}

// Velocity layers name their files by velocity; each program has its own base name, is
// selected as the window does it, and is flushed once before its first note.
TEST_F(WavOutput, LayersAndPrograms) {
    settings = shortNotes(false);
    setRange(settings, 48, 48);
    settings.velocities = {60, 127};
    settings.programs = {1, 2};
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_EQ(filesInFolder(),
              (std::vector<std::string>{"Program 1_C-3_v127.wav", "Program 1_C-3_v60.wav",
                                        "Program 2_C-3_v127.wav", "Program 2_C-3_v60.wav"}));
    std::vector<long long> programs;
    for (const fixture::dispatchCall& call : log->calls)
        if (call.opcode == vst::effSetProgram)
            programs.push_back(call.value);
    EXPECT_EQ(programs, (std::vector<long long>{1, 2}));
    const long long recording = 128;
    const long long flush = 1024 * 256;
    std::vector<std::pair<int, long long>> noteOns; // velocity, frame
    for (const fixture::deliveredEvent& e : log->events)
        if ((static_cast<unsigned char>(e.event.midiData[0]) & 0xF0) == 0x90)
            noteOns.emplace_back(static_cast<unsigned char>(e.event.midiData[2]), e.frame);
    const std::vector<std::pair<int, long long>> expected = {
        {60, 0},
        {127, recording + flush},
        {60, 2 * (recording + flush) + flush}, // the second program's own flush
        {127, 3 * (recording + flush) + flush}};
    EXPECT_EQ(noteOns, expected);
    EXPECT_EQ(observer.reports.back().count, 4);
}

TEST_F(WavOutput, SamplesBeyondFullScaleSaturate) {
    machine().setParameter(0, 1.5f);
    machine().setParameter(1, -2.0f);
    settings = shortNotes(false);
    ASSERT_EQ(run(), dumpResult::written);
    const std::string bytes = testing::readFile(folder.file("Piano_C-3.wav"));
    EXPECT_EQ(static_cast<std::int16_t>(testing::le16At(bytes, 44)), 32767);
    EXPECT_EQ(static_cast<std::int16_t>(testing::le16At(bytes, 46)), -32767);
}

} // namespace
} // namespace kelvanorix
