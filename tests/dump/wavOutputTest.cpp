#include "tests/dump/dumpTestSupport.h"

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
