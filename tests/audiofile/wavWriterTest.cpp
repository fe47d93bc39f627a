/*
 * Records short signals with wavWriter and checks the finished files, either byte for byte against
 * a header built by hand or through libsndfile as an independent reader. The tests set a format
 * before opening, set an instrument before closing, and read a file only once it is closed.
 * Expected samples come from fixed numbers or from wavSample16, which a table here pins down. The
 * last tests cover failing writes and the equality of block and single-frame writing.
 */
#include "audiofile/wavWriter.h"
#include "tests/support/testSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <sndfile.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::le16;
using testing::le32;
using testing::readFile;

class WavWriter : public ::testing::Test {
protected:
    // Runs one whole open, write and close on the current path. The checks are EXPECT because
    // ASSERT returns without a value, which a function returning a string cannot do.
    std::string write(const std::vector<std::vector<float>>& frames) {
        EXPECT_TRUE(w.open(path));
        for (const std::vector<float>& frame : frames)
            EXPECT_TRUE(w.writeFrame(frame.data()));
        EXPECT_TRUE(w.close());
        return readFile(path);
    }

    // Members are initialised in this order, so the folder must come before the path made from it.
    // The writer, declared last, is destroyed before the folder.
    testing::temporaryFolder folder;
    std::string path = folder.file("out.wav");
    wavWriter w;
};

std::string header(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                   std::uint32_t dataBytes) {
    // Bytes per frame: 2 channels of 16 bits make 4, so 44100 frames a second make 176400 bytes.
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    // The 36 is 4 bytes for "WAVE", 24 for the whole "fmt " chunk and 8 for the head of "data".
    return "RIFF" + le32(36 + dataBytes) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(channels) +
           le32(rate) + le32(rate * align) + le16(align) + le16(bits) + "data" + le32(dataBytes);
}

TEST_F(WavWriter, EmptyFileIs44Bytes) {
    const std::string bytes = write({});
    EXPECT_EQ(bytes, header(2, 44100, 16, 0));
    EXPECT_EQ(bytes.size(), 44u);
}

TEST_F(WavWriter, ThreeFrames) {
    const std::string bytes = write({{0.5f, -0.5f}, {1.0f, -1.0f}, {0.0f, 0.99999f}});
    // Little-endian pairs, left before right: 0.5 gives 16383, stored as ff 3f, and -0.5 gives
    // -16383, stored as 01 c0. 0.99999 * 32767 is about 32766.7 and is cut to 32766, not rounded
    // up.
    const unsigned char data[12] = {0xff, 0x3f, 0x01, 0xc0, 0xff, 0x7f,
                                    0x01, 0x80, 0x00, 0x00, 0xfe, 0x7f};
    EXPECT_EQ(bytes,
              header(2, 44100, 16, 12) + std::string(reinterpret_cast<const char*>(data), 12));
}

TEST_F(WavWriter, SamplesSaturateInsteadOfWrapping) {
    struct row {
        float x;
        std::int16_t value;
    };
    // The scale is 32767 on both sides, so -1 gives -32767 and not -32768. Halves are cut towards
    // zero: 16383.5 becomes 16383, and its negative -16383.
    const row rows[] = {
        {1.0f, 32767},
        {-1.0f, -32767},
        {0.5f, 16383},
        {-0.5f, -16383},
        {1.5f, 32767},
        {-2.0f, -32767},
        {1e30f, 32767},
        {-1e30f, -32767},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 32767},
    };
    for (const row& r : rows)
        EXPECT_EQ(wavSample16(r.x), r.value) << r.x;
}

TEST_F(WavWriter, MonoAt22050) {
    w.setFormat(16, 22050, false);
    // Mono keeps the first value of each frame; the 0.25 must not reach the file.
    const std::string bytes = write({{0.5f, 0.25f}, {-0.5f, 0.25f}});
    EXPECT_EQ(bytes,
              header(1, 22050, 16, 4) + le16(16383) + le16(static_cast<std::uint16_t>(-16383)));
    EXPECT_EQ(testing::le32At(bytes, 28), 44100u);
}

// The bytes a second overflow 32-bit arithmetic long before they pass their 32-bit field.
TEST_F(WavWriter, BytesPerSecondOfHighRates) {
    // 100000000 * 2 channels * 16 bits is 3200000000, too large for a signed 32-bit integer,
    // though the result after dividing by 8 fits.
    w.setFormat(16, 100000000, true);
    EXPECT_EQ(testing::le32At(std::string(reinterpret_cast<const char*>(w.pcmFormat), 16), 8),
              400000000u);
}

TEST_F(WavWriter, EightBitWritesNoData) {
    w.setFormat(8, 44100, true);
    // The frame is still reported as written, since write() expects true, but the data size stays
    // 0.
    EXPECT_EQ(write({{0.5f, 0.5f}}), header(2, 44100, 8, 0));
}

TEST_F(WavWriter, TheNextFileKeepsTheFormat) {
    w.setFormat(16, 22050, false);
    // A mono frame holds a single float here, so the writer may not read a second one.
    write({{0.5f}});
    path = folder.file("second.wav");
    EXPECT_EQ(write({{0.5f}}), header(1, 22050, 16, 2) + le16(16383));
}

TEST_F(WavWriter, ReadsBackThroughLibsndfile) {
    std::vector<std::vector<float>> frames;
    // The channels differ in shape, and the right one changes sign at every frame, so swapped
    // channels or a slip of one frame would show.
    for (int i = 0; i < 1000; ++i)
        frames.push_back({static_cast<float>(std::sin(i * 0.05)) * 0.8f, i % 2 ? 0.25f : -0.25f});
    write(frames);
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 1000);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<short> values(2000);
    EXPECT_EQ(sf_readf_short(file, values.data(), 1000), 1000);
    sf_close(file);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(values[2 * i], wavSample16(frames[i][0])) << i;
        EXPECT_EQ(values[2 * i + 1], wavSample16(frames[i][1])) << i;
    }
}

// 24-bit and float files as libsndfile reads them: the format it finds and the values.
TEST_F(WavWriter, TwentyFourBitAndFloatReadBackThroughLibsndfile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers values beyond full scale, NaN, and 1e-6, which is about 8 steps in 24 bits but would
    // vanish in 16.
    const std::vector<std::vector<float>> frames = {
        {0.5f, -0.25f}, {1.5f, -2.0f}, {nan, 1e-6f}, {0.123456f, -0.999999f}};
    struct row {
        std::int32_t bits;
        bool floating;
        int format;
    };
    for (const row r : {row{24, false, SF_FORMAT_PCM_24}, row{32, true, SF_FORMAT_FLOAT}}) {
        w.setFormat(r.bits, 48000, true, r.floating);
        path = folder.file(std::to_string(r.bits) + ".wav");
        write(frames);
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | r.format);
        EXPECT_EQ(info.samplerate, 48000);
        // Stops here on a wrong length, as the loop below compares all eight values.
        ASSERT_EQ(info.frames, 4);
        std::vector<double> values(8);
        sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_FALSE);
        sf_readf_double(file, values.data(), 4);
        sf_close(file);
        for (std::size_t i = 0; i < 8; ++i) {
            // Values are interleaved: i = 5 is frame 2, channel 1, the 1e-6.
            const float x = frames[i / 2][i % 2];
            // What the file can hold: 24-bit saturates at full scale, both turn NaN into 0.
            const double expected = x != x ? 0.0 : r.floating ? x : std::clamp(x, -1.0f, 1.0f);
            // Floats must come back exactly; 24-bit values may be off by one step.
            EXPECT_NEAR(values[i], expected, r.floating ? 0.0 : 1.0 / 8388607)
                << r.bits << " " << i;
        }
    }
}

// The root key and the loop as libsndfile reads them from "smpl" (its loop end is the frame
// after the loop, the file's the last frame of it). libsndfile reads no "inst" chunk of a WAV
// file (nor writes one), so the key and velocity ranges are checked in the chunk's bytes:
// unshifted note, fine tune, gain, low and high note, low and high velocity, and a pad byte.
TEST_F(WavWriter, InstrumentChunks) {
    ASSERT_TRUE(w.open(path));
    std::vector<float> silence(1000, 0.0f);
    w.writeFrames(silence.data(), silence.data(), 1000);
    wavInstrument instrument;
    instrument.rootKey = 61;
    instrument.lowKey = 50;
    instrument.highKey = 70;
    instrument.lowVelocity = 41;
    instrument.highVelocity = 80;
    instrument.looped = true;
    instrument.loopStart = 100;
    instrument.loopEnd = 300;
    w.setInstrument(instrument);
    ASSERT_TRUE(w.close());
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 1000);
    SF_INSTRUMENT read{};
    // This succeeds only if libsndfile found instrument data in the file.
    ASSERT_EQ(sf_command(file, SFC_GET_INSTRUMENT, &read, sizeof read), SF_TRUE);
    sf_close(file);
    EXPECT_EQ(read.basenote, 61);
    ASSERT_EQ(read.loop_count, 1);
    EXPECT_EQ(read.loops[0].mode, SF_LOOP_FORWARD);
    EXPECT_EQ(read.loops[0].start, 100u);
    EXPECT_EQ(read.loops[0].end, 300u);
    // In "smpl" a play count of 0 means a loop without end.
    EXPECT_EQ(read.loops[0].count, 0u);

    const std::string bytes = readFile(path);
    const auto chunks = testing::riffChunks(bytes);
    const testing::chunkInfo inst = chunks.at("RIFF:WAVE/inst");
    EXPECT_EQ(bytes.substr(inst.offset, 8), std::string("\x3d\0\0\x32\x46\x29\x50\0", 8));
    // The sample period: 1000000000 / 44100 is 22675.7, cut to 22675.
    EXPECT_EQ(testing::le32At(bytes, chunks.at("RIFF:WAVE/smpl").offset + 8), 22675u); // ns
    EXPECT_EQ(testing::le32At(bytes, 4) + 8, bytes.size()); // the pad byte is the RIFF's
}

TEST_F(WavWriter, AFullDiskIsAFailure) {
    // On Linux this device opens normally, but writes to it fail as if the disk were full.
    ASSERT_TRUE(w.open("/dev/full"));
    const float frame[2] = {0.1f, 0.2f};
    bool allWritten = true;
    // 200000 stereo frames are 800000 bytes of 16-bit data, enough to overrun an ordinary buffer
    // before close. The call stands left of && so that writing goes on after the first failure.
    for (int i = 0; i < 200000; ++i)
        allWritten = w.writeFrame(frame) && allWritten;
    EXPECT_FALSE(allWritten);
    EXPECT_FALSE(w.close());
}

TEST_F(WavWriter, AFileThatCannotBeCreated) {
    EXPECT_FALSE(w.open(folder.file("missing/out.wav")));
    const float frame[2] = {0.1f, 0.2f};
    // Writing and closing after a failed open must do no harm, nor create the file late.
    w.writeFrame(frame);
    w.close();
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing/out.wav")));
}

} // namespace
} // namespace kelvanorix

namespace kelvanorix {
namespace {

TEST(WavWriterFrames, ABlockWritesWhatFramesWould) {
    testing::temporaryFolder folder;
    std::vector<float> left(700), right(700);
    // Left climbs from -1 to just under 1. Right starts at 2.5 and stays above full scale until
    // frame 525, with NaN at every seventh frame, so both paths must saturate and replace alike.
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<float>(i) / 350.0f - 1.0f;
        right[i] = i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.5f - left[i];
    }
    for (const bool stereo : {true, false}) {
        wavWriter byFrame;
        wavWriter byBlock;
        byFrame.setFormat(16, 44100, stereo);
        byBlock.setFormat(16, 44100, stereo);
        ASSERT_TRUE(byFrame.open(folder.file("frames.wav")));
        ASSERT_TRUE(byBlock.open(folder.file("block.wav")));
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float frame[2] = {left[i], right[i]};
            byFrame.writeFrame(frame);
        }
        EXPECT_TRUE(byBlock.writeFrames(left.data(), right.data(), 700));
        byFrame.close();
        byBlock.close();
        // Whole files are compared, so the headers must agree as well as the samples.
        EXPECT_EQ(testing::readFile(folder.file("block.wav")),
                  testing::readFile(folder.file("frames.wav")));
    }
}

} // namespace
} // namespace kelvanorix
