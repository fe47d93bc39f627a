#include "record/noteRenderer.h"
#include "tests/dump/dumpTestSupport.h"

#include <optional>

namespace kelvanorix {
namespace {

using testing::DumpTest;

// Frames of a 16-bit stereo WAV file, from its data chunk.
long long wavFrames(const std::string& path) {
    return testing::riffChunks(testing::readFile(path)).at("RIFF:WAVE/data").size / 4;
}

// The frame at which the plugin received its first note-off, if it did.
std::optional<long long> noteOffFrame(const fixture::log& log) {
    for (const fixture::deliveredEvent& e : log.events)
        if ((static_cast<unsigned char>(e.event.midiData[0]) & 0xF0) == 0x80)
            return e.frame;
    return std::nullopt;
}

class Timing : public DumpTest {};

TEST_F(Timing, BlocksAndNoteOff) {
    struct row {
        long keyDownMs;
        long noteMs;
        long long frames;
        std::optional<long long> noteOff;
    };
    const row rows[] = {
        {1000, 2000, 88256, 44160},
        {0, 0, 64, 64},  // one block; the note-off reaches the plugin in the flush
        {0, -5, 64, 64}, // a negative time is one block too
        {6400, 6400, 282304, 282304},
        {2000, 2000, 88256, 88256},
        // Still held when its recording ends: released then, so it dies away in the flush.
        {2002, 2000, 88256, 88256},
    };
    for (const row& r : rows) {
        fixture::log& log = load("recorder");
        settings = shortNotes(false);
        setRange(settings, 48, 48); // the range path, so a flush follows the note
        settings.keyDownMs = r.keyDownMs;
        settings.noteTimeMs = r.noteMs;
        ASSERT_EQ(run(), dumpResult::written);
        EXPECT_EQ(wavFrames(folder.file("Piano_C-3.wav")), r.frames)
            << r.keyDownMs << "/" << r.noteMs;
        EXPECT_EQ(noteOffFrame(log), r.noteOff) << r.keyDownMs << "/" << r.noteMs;
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events[0].frame, 0);
        EXPECT_EQ(static_cast<unsigned char>(log.events[0].event.midiData[2]), 127);
    }
}

// A key-down time longer than the note time holds each note for its whole recording, and
// releases it before the flush, so it does not sound on under the next notes.
TEST_F(Timing, AHeldNoteIsReleasedBeforeTheFlush) {
    fixture::log& log = load("gated");
    settings = shortNotes(false);
    setRange(settings, 48, 49);
    settings.keyDownMs = 3000;
    settings.noteTimeMs = 1000; // 690 blocks, 44160 frames
    ASSERT_EQ(run(), dumpResult::written);
    struct event {
        unsigned status;
        unsigned note;
        long long frame;
        bool operator==(const event&) const = default;
    };
    std::vector<event> events;
    for (const fixture::deliveredEvent& e : log.events)
        events.push_back({static_cast<unsigned char>(e.event.midiData[0]) & 0xF0u,
                          static_cast<unsigned char>(e.event.midiData[1]), e.frame});
    const long long flush = 1024 * 256;
    const std::vector<event> expected = {
        {0x90, 48, 0}, {0x80, 48, 44160}, {0x90, 49, 44160 + flush}, {0x80, 49, 2 * 44160 + flush}};
    EXPECT_EQ(events, expected);
}

// Block counts, not a float frame counter (which stops growing at 2^30 frames), decide when a
// note ends: a note time of hours still ends.
TEST(NoteRendererBlocks, LongTimesStillEnd) {
    struct row {
        long ms;
        long long blocks;
    };
    const row rows[] = {
        {2000, 1379},
        {6400, 4411},
        {24348000, 16777295}, // 1073746816 frames: past 2^30
        {2000000000, 1378125057},
    };
    for (const row& r : rows) {
        dumpSettings settings;
        settings.noteTimeMs = r.ms;
        settings.keyDownMs = r.ms;
        settings.detectNoteEnd = false;
        testing::recordingObserver observer;
        machineBody machine;
        const noteRenderer renderer(machine, settings, observer);
        EXPECT_EQ(renderer.noteBlocks(), r.blocks) << r.ms;
        EXPECT_EQ(renderer.keyDownBlocks(), r.blocks) << r.ms;
        EXPECT_EQ(renderer.plannedFrames(), r.blocks * 64) << r.ms;
    }
}

TEST(EditNumber, ReadsAsAtolDoes) {
    struct row {
        const char* text;
        long value;
    };
    const row rows[] = {{"", 0}, {"abc", 0}, {"  12x", 12}, {"-5", -5}, {"+7", 7}, {"1000", 1000}};
    for (const row& r : rows)
        EXPECT_EQ(editNumber(r.text), r.value) << r.text;
}

TEST(FramesOf, MillisecondsAtTheDumpsRate) {
    EXPECT_EQ(framesOf(1000), 44100.0f);
    EXPECT_EQ(framesOf(2000), 88200.0f);
    EXPECT_EQ(framesOf(6400), 282240.0f);
}

class Detection : public DumpTest {};

TEST_F(Detection, EndsAfter101SilentBlocks) {
    struct row {
        const char* fixture;
        float left;
        float right;
        long keyDownMs;
        long long frames;
        double thresholdDb = -40.0;
        bool relative = false;
    };
    const long long held = (690 + 101) * 64; // sounding while held, then 101 silent blocks
    const row rows[] = {
        {"recorder", quietLevel, quietLevel, 1000, 101 * 64}, // silent from the start, key down
        {"recorder", 0.01f, 0.0f, 1000, 101 * 64},            // at the threshold is silent
        {"gated", 0.5f, 0.5f, 0, 102 * 64}, // one loud block, then 101 silent ones
        {"gated", 0.5f, 0.5f, 1000, held},
        {"gated", 0.0f, 0.5f, 1000, held}, // sound on the right channel alone is no silence
        // A quiet note (-60 dBFS) is silence at -40 dBFS, but not at -70 dBFS, nor at -40 dB
        // below its own peak.
        {"gated", 0.001f, 0.001f, 1000, 101 * 64},
        {"gated", 0.001f, 0.001f, 1000, held, -70.0},
        {"gated", 0.001f, 0.001f, 1000, held, -40.0, true},
    };
    for (const row& r : rows) {
        load(r.fixture);
        machine().setParameter(0, r.left);
        machine().setParameter(1, r.right);
        settings = shortNotes(false);
        settings.detectNoteEnd = true;
        settings.keyDownMs = r.keyDownMs;
        settings.endThresholdDb = r.thresholdDb;
        settings.relativeEnd = r.relative;
        settings.noteTimeMs = 10; // plays no part with detection
        ASSERT_EQ(run(), dumpResult::written);
        EXPECT_EQ(wavFrames(folder.file("Piano_C-3.wav")), r.frames) << r.fixture << " " << r.left;
    }
    EXPECT_TRUE(observer.messages.empty());
}

TEST_F(Detection, ANoteThatNeverFallsSilentStopsAtTheMaximum) {
    load("neverSilent");
    settings = shortNotes(false);
    setRange(settings, 48, 49);
    settings.detectNoteEnd = true;
    settings.maxNoteMs = 100; // 4410 frames: the block that reaches them is the 69th
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_EQ(wavFrames(folder.file("Piano_C-3.wav")), 69 * 64);
    EXPECT_EQ(wavFrames(folder.file("Piano_C#3.wav")), 69 * 64);
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0],
              "These notes did not fall silent within 0.1 s and were cut there: C-3, C#3.");

    // With layers and programs, the message says which recording.
    observer.messages.clear();
    settings.velocities = {60, 127};
    settings.programs = {0, 1};
    setRange(settings, 48, 48);
    ASSERT_EQ(run(), dumpResult::written);
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0],
              "These notes did not fall silent within 0.1 s and were cut there: C-3 v60 in "
              "program 0, C-3 v127 in program 0, C-3 v60 in program 1, C-3 v127 in program 1.");
}

} // namespace
} // namespace kelvanorix
