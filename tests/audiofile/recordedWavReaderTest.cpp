#include "audiofile/recordedWavReader.h"
#include "audiofile/wavWriter.h"
#include "soundfont/h8v2_sample.h"
#include "tests/support/testSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace kelvanorix {
namespace {

// A dump's WAV file of three stereo frames in each format it writes, with the instrument chunks
// after the data, reads back as written, within two of each format's steps (written scaled by
// 32767, read back by 32768).
TEST(RecordedWavReader, ReadsBackEveryFormatADumpWrites) {
    const struct {
        int bits;
        bool floating;
        float step;
    } rows[] = {{16, false, 2.0f / 32768.0f}, {24, false, 2.0f / 8388608.0f}, {32, true, 0.0f}};
    const float left[3] = {0.5f, -0.25f, 0.0f};
    const float right[3] = {-0.75f, 0.125f, 0.9f};
    for (const auto& row : rows) {
        testing::temporaryFolder folder;
        wavWriter writer;
        writer.setFormat(row.bits, 48000, true, row.floating);
        ASSERT_TRUE(writer.open(folder.file("take.wav")));
        wavInstrument instrument;
        instrument.looped = true;
        instrument.loopEnd = 2;
        writer.setInstrument(instrument);
        ASSERT_TRUE(writer.writeFrames(left, right, 3));
        ASSERT_TRUE(writer.close());

        recordedWavReader reader;
        h8v2_sample sample;
        ASSERT_TRUE(reader.load(folder.file("take.wav"), &sample)) << reader.errorText;
        EXPECT_EQ(sample.channels, 2) << row.bits;
        EXPECT_EQ(sample.frames, 3) << row.bits;
        EXPECT_EQ(sample.sampleRate, 48000.0f) << row.bits;
        for (int f = 0; f < 3; ++f) {
            EXPECT_NEAR(sample.channelData[0][f], left[f], row.step) << row.bits << " frame " << f;
            EXPECT_NEAR(sample.channelData[1][f], right[f], row.step) << row.bits << " frame " << f;
        }
    }
}

// What is not a dump's file, or is cut short, is refused with the reason, and nothing past the
// file's end is believed.
TEST(RecordedWavReader, RefusesWhatItCannotRead) {
    testing::temporaryFolder folder;
    wavWriter writer;
    writer.setFormat(16, 44100, true, false);
    ASSERT_TRUE(writer.open(folder.file("whole.wav")));
    const float silence[64] = {};
    ASSERT_TRUE(writer.writeFrames(silence, silence, 64));
    ASSERT_TRUE(writer.close());
    const std::string whole = testing::readFile(folder.file("whole.wav"));
    std::string eightBit = whole;
    eightBit[34] = 8; // bits per sample

    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } rows[] = {{"cut", whole.substr(0, 100), "its data is cut short"},
                {"notWav", "RIFX" + whole.substr(4), "not a WAV file"},
                {"eightBit", eightBit, "in a format Kelvanorix does not read back"},
                {"noData", whole.substr(0, 36), "it holds no samples"},
                {"empty", "", "not a WAV file"}};
    for (const auto& row : rows) {
        const std::string path = folder.write(std::string(row.name) + ".wav", row.bytes);
        recordedWavReader reader;
        h8v2_sample sample;
        EXPECT_FALSE(reader.load(path, &sample)) << row.name;
        EXPECT_NE(reader.errorText.find(row.says), std::string::npos)
            << row.name << ": " << reader.errorText;
    }
    recordedWavReader reader;
    h8v2_sample sample;
    EXPECT_FALSE(reader.load(folder.file("missing.wav"), &sample));
    EXPECT_EQ(reader.errorText, "cannot open the file");
}

} // namespace
} // namespace kelvanorix
