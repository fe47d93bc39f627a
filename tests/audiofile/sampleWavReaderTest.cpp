/*
 * Assembles WAV files in memory, chunk by chunk, and checks what sampleWavReader makes of them:
 * the sample values, the error text, the messages shown to the user and the diagnostic lines. The
 * helpers build a format body, 16-bit data and the RIFF wrapper, so that a test can spoil one part
 * and keep the rest valid. The fixture's load() writes the bytes to a file, resets the sample and
 * reads the file into it. The reader itself is kept between loads, and so is its error text.
 */
#include "audiofile/sampleWavReader.h"
#include "soundfont/h8v2_sample.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace kelvanorix {
namespace {

using testing::le16;
using testing::le32;
using testing::riffChunk;

// The body is 16 bytes, with block align and byte rate derived from the rest: 2 channels of 16
// bits give 4 bytes a frame and, at 44100 Hz, 176400 bytes a second. Zero channels give zero for
// both, which the failure rows use.
std::string fmtBody(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                    std::uint32_t rate = 44100) {
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The RIFF size counts "WAVE" and the chunks but not its own 8-byte header. It always fits the
// bytes given, so a test of a wrong RIFF size writes the header by hand.
std::string wave(const std::string& chunks) {
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// The cast keeps the two's complement bits, so -200 is written as 0xFF38.
std::string pcm16(std::initializer_list<std::int16_t> values) {
    std::string bytes;
    for (const std::int16_t v : values)
        bytes += le16(static_cast<std::uint16_t>(v));
    return bytes;
}

class SampleWavReader : public ::testing::Test {
protected:
    bool load(const std::string& bytes) {
        // Without this, a failed load could leave the frames of the load before it in the sample,
        // and the checks for 0 frames would see them.
        sample.reset();
        return reader.load(folder.write("in.wav", bytes), &sample);
    }

    testing::temporaryFolder folder;
    testing::diagnosticCapture diagnostics;
    testing::messageRecorder messages;
    sampleWavReader reader;
    h8v2_sample sample;
};

TEST_F(SampleWavReader, SixteenBitStereo) {
    sample.rootKey = 60;
    ASSERT_TRUE(load(
        wave(riffChunk("fmt ", fmtBody(1, 2, 16)) + riffChunk("data", std::string(400, '\0')))));
    EXPECT_EQ(sample.channels, 2);
    EXPECT_EQ(sample.frames, 100);
    EXPECT_EQ(sample.sampleRate, 44100.0f);
    EXPECT_EQ(sample.rootKey, 0);
    // The texts and their order are compared exactly, spaces and line ends included. The 400 in
    // the first is the data size in bytes, and the 100 in the last is that size divided by 4 bytes
    // a frame.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Chunk size:     400\n", ""},
        {"nChannels:      2\n", ""},
        {"RightFormat!", ""},
        {"100 size", ""},
    };
    EXPECT_EQ(messages.messages, expected);
    EXPECT_EQ(diagnostics.text(), "Format:            1\n"
                                  "Channels:          2\n"
                                  "Samples per sec:   44100\n"
                                  "Avg bytes per sec: 176400\n"
                                  "Block align:       4\n"
                                  "Bits per sample:   16\n"
                                  "setting sample size: 2 100\n"
                                  "wgralem sampla!\n");
}

TEST_F(SampleWavReader, SampleValues) {
    // The bytes are unsigned with silence at 0x80: 0 gives -1, and 255 gives 127 / 128 =
    // 0.9921875. The string needs its length of 3 spelled out, since it would otherwise end at its
    // leading zero byte.
    ASSERT_TRUE(load(wave(riffChunk("fmt ", fmtBody(1, 1, 8)) +
                          riffChunk("data", std::string("\x00\x80\xff", 3)))));
    ASSERT_EQ(sample.frames, 3);
    EXPECT_EQ(sample.channelData[0][0], -1.0f);
    EXPECT_EQ(sample.channelData[0][1], 0.0f);
    EXPECT_EQ(sample.channelData[0][2], 0.9921875f);

    ASSERT_TRUE(load(
        wave(riffChunk("fmt ", fmtBody(1, 1, 16)) + riffChunk("data", pcm16({-32768, 0, 32767})))));
    ASSERT_EQ(sample.frames, 3);
    // The scale is a little smaller than 1 / 32768, so even the lowest value stops just short of
    // -1. Using 1 / 32768 in the reader would fail this exact comparison.
    EXPECT_EQ(sample.channelData[0][0], static_cast<float>(-32768 * 0.0000305175));
    EXPECT_FLOAT_EQ(sample.channelData[0][0], -0.99999744f);
    EXPECT_EQ(sample.channelData[0][1], 0.0f);
    EXPECT_FLOAT_EQ(sample.channelData[0][2], 0.99996692f);
    EXPECT_EQ(sample.channelData[0][3], 0.0f); // the guard after the data
}

// Bodies of 3 and 5 bytes are followed by a pad byte that their size does not count. A walk that
// missed it would read the next chunk id one byte early and find neither format nor data.
TEST_F(SampleWavReader, OtherChunksAreSkippedWithTheirPadByte) {
    const std::string bytes =
        wave(riffChunk("LIST", "odd") + riffChunk("fmt ", fmtBody(1, 2, 16)) +
             riffChunk("junk", "12345") + riffChunk("data", pcm16({100, -100, 200, -200})) +
             riffChunk("LIST", "tail!"));
    ASSERT_TRUE(load(bytes));
    ASSERT_EQ(sample.frames, 2);
    // Frames are interleaved, left then right, so the second frame's right value is the fourth
    // number, -200.
    EXPECT_FLOAT_EQ(sample.channelData[1][1], static_cast<float>(-200 * 0.0000305175));
}

TEST_F(SampleWavReader, FormatChunkSizes) {
    // Bodies of 18 and 20 bytes are accepted here and one of 22 is refused. The refused file has
    // no data chunk, so the error comes from the format header alone.
    ASSERT_TRUE(
        load(wave(riffChunk("fmt ", fmtBody(1, 1, 16) + le16(0)) + riffChunk("data", pcm16({1})))));
    EXPECT_EQ(sample.frames, 1);
    // 20 bytes pass the size test; only 18 are kept and the walk goes on by the size.
    ASSERT_TRUE(load(wave(riffChunk("fmt ", fmtBody(1, 1, 16) + le16(0) + "xx") +
                          riffChunk("data", pcm16({1, 2})))));
    EXPECT_EQ(sample.frames, 2);
    EXPECT_FALSE(load(wave(riffChunk("fmt ", fmtBody(1, 1, 16) + std::string(6, '\0')))));
    EXPECT_EQ(reader.errorText, "unknown format header!");
}

TEST_F(SampleWavReader, Failures) {
    struct row {
        std::string bytes;
        const char* error;
        const char* printed; // a line the failure prints, if any
        int messages;        // user messages shown before it
    };
    // The rows also fix where each refusal happens. An unknown format tag or channel count fails
    // before any user message, while 24-bit samples fail only after two of them. Data ahead of its
    // format is refused too, although both chunks are valid by themselves.
    const std::vector<row> rows = {
        {"RIFX" + le32(4) + "WAVE", "It isn't a WAV file!", nullptr, 0},
        {"RIFF" + le32(4) + "AVI ", "It isn't a WAV file!", nullptr, 0},
        {"RIF", "It isn't a WAV file!", nullptr, 0},
        {wave(riffChunk("fmt ", fmtBody(3, 2, 32))), "format not supported!", "format not 3\n", 0},
        {wave(riffChunk("fmt ", fmtBody(0xFFFE, 2, 24))), "format not supported!",
         "format not fffe\n", 0},
        {wave(riffChunk("fmt ", fmtBody(1, 2, 24)) + riffChunk("data", std::string(12, '\0'))),
         "Data format not supported!", nullptr, 2},
        {wave(riffChunk("data", "abcd") + riffChunk("fmt ", fmtBody(1, 2, 16))),
         "unknown RIFF format!", nullptr, 0},
        {wave(riffChunk("fmt ", fmtBody(1, 0, 16)) + riffChunk("data", "abcd")),
         "channel count not supported!", nullptr, 0},
        {wave(riffChunk("fmt ", fmtBody(1, 3, 16)) + riffChunk("data", "abcdef")),
         "channel count not supported!", nullptr, 0},
        // A format header too short to hold the rate and sample size.
        {wave(riffChunk("fmt ", fmtBody(1, 2, 16).substr(0, 14)) + riffChunk("data", "abcd")),
         "unknown format header!", nullptr, 0},
        // One that the end of the file cuts short.
        {"RIFF" + le32(100) + "WAVE" + "fmt " + le32(16) + "\x01", "unknown format header!",
         nullptr, 0},
    };
    for (const row& r : rows) {
        messages.messages.clear();
        // The captured diagnostics keep growing from row to row, so the search starts at the old
        // length; otherwise a line printed for an earlier row could satisfy it.
        const std::string before = diagnostics.text();
        EXPECT_FALSE(load(r.bytes)) << r.error;
        EXPECT_EQ(reader.errorText, r.error);
        EXPECT_EQ(messages.messages.size(), static_cast<std::size_t>(r.messages)) << r.error;
        if (r.printed) {
            EXPECT_NE(diagnostics.text().find(r.printed, before.size()), std::string::npos);
        }
        EXPECT_EQ(sample.frames, 0);
    }
    EXPECT_FALSE(reader.load(folder.file("absent.wav"), &sample));
    EXPECT_EQ(reader.errorText, "File not found!");
    // With no file to read, a null sample must also end in a plain false.
    EXPECT_FALSE(reader.load(folder.file("absent.wav"), nullptr));
}

TEST_F(SampleWavReader, ThePartialLastFrameIsIgnored) {
    // At 4 bytes a frame, 7 bytes hold one frame, and the 3 left over are dropped.
    ASSERT_TRUE(load(wave(riffChunk("fmt ", fmtBody(1, 2, 16)) + riffChunk("data", "abcdefg"))));
    EXPECT_EQ(sample.frames, 1);
}

TEST_F(SampleWavReader, HostileFilesEndCleanly) {
    const std::string fmt = riffChunk("fmt ", fmtBody(1, 2, 16));
    struct row {
        const char* what;
        std::string bytes;
        bool loads;
        int frames;
    };
    // A data size beyond the file is cut to the 8 bytes present, 2 frames. The junk size plus its
    // 8-byte header is exactly 2 to the 32nd, so a 32-bit position would return to the same chunk
    // for ever; the walk must stop there, before the data chunk. A valid format with no data
    // reached counts as a successful load of 0 frames.
    const std::vector<row> rows = {
        {"data size far beyond the file",
         wave(fmt + "data" + le32(0xFFFFFFF0u) + pcm16({1, 2, 3, 4})), true, 2},
        {"a chunk size that wraps the walk",
         wave(fmt + "junk" + le32(0xFFFFFFF8u) + riffChunk("data", pcm16({1, 2}))), true, 0},
        {"RIFF size beyond the file", "RIFF" + le32(0x7FFFFFFF) + "WAVE" + fmt, true, 0},
        {"cut inside a chunk header", wave(fmt + "da"), true, 0},
        {"huge format size", wave("fmt " + le32(0xFFFFFFFFu)), false, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(load(r.bytes), r.loads) << r.what;
        EXPECT_EQ(sample.frames, r.frames) << r.what;
    }
}

TEST_F(SampleWavReader, ALaterDataChunkReplacesTheFirst) {
    // The second chunk is shorter, so 1 frame shows that the first chunk's 3 are replaced and not
    // added to.
    ASSERT_TRUE(load(wave(riffChunk("fmt ", fmtBody(1, 1, 16)) +
                          riffChunk("data", pcm16({1, 2, 3})) + riffChunk("data", pcm16({9})))));
    EXPECT_EQ(sample.frames, 1);
    EXPECT_FLOAT_EQ(sample.channelData[0][0], static_cast<float>(9 * 0.0000305175));
}

TEST_F(SampleWavReader, ErrorTextSurvivesASuccess) {
    EXPECT_FALSE(load("nonsense"));
    ASSERT_TRUE(load(wave(riffChunk("fmt ", fmtBody(1, 1, 8)) + riffChunk("data", "\x80\x80"))));
    // A success leaves the old text in place, so callers must go by what load() returns and not by
    // whether errorText is empty.
    EXPECT_EQ(reader.errorText, "It isn't a WAV file!");
}

} // namespace
} // namespace kelvanorix
