#pragma once

#include "audiofile/riffWriter.h"

#include <cstdint>
#include <string>

namespace kelvanorix {

// What a sampler needs to map a recording without help: its root key, the keys and velocities
// it answers for, and its sustain loop. Written as a "smpl" and an "inst" chunk after the data.
struct wavInstrument {
    int rootKey = 60;
    int lowKey = 0;
    int highKey = 127;
    int lowVelocity = 1;
    int highVelocity = 127;
    bool looped = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0; // the first frame after the loop
};

// What a library says of itself in each of its WAV files: who made it, its rights, a comment
// and the software. Written as a "LIST" "INFO" chunk (IART, ICOP, ICMT, ISFT) after the data,
// only when one of the first three is given.
struct wavTexts {
    std::string artist;
    std::string copyright;
    std::string comment;
    std::string software;
};

// Writes one WAV file at a time, 16-bit PCM unless set otherwise: open writes the header and
// starts the data, writeFrame appends one frame of float samples, close completes the sizes.
// 16-bit samples are scaled by 32767 and truncated; values beyond ±1.0 saturate at ±32767.
// 24-bit samples are scaled by 8388607 and rounded, saturating likewise; 32-bit float samples
// are written as they are (a NaN as 0), with a "fact" chunk after the data.
//
// Order of calls: setFormat (optional, once for every file to come), then open, writeFrame or
// writeFrames any number of times, close; then the next file. While a file is open, open does
// nothing. A failed write is sticky until the next open (riff.failureText() says why); the
// caller removes a file whose close answered false. One thread at a time; writeFrame and
// writeFrames allocate nothing.
class wavWriter {
public:
    wavWriter() = default;

    // bits: 8 (no data is written), 16, 24, or 32 with floating.
    void setFormat(std::int32_t bits, std::int32_t rate, bool stereo, bool floating = false);
    // Adds "smpl" and "inst" chunks to the file open now, when it is closed.
    void setInstrument(const wavInstrument& instrument);
    // The texts of every file to come.
    void setTexts(const wavTexts& given) { texts = given; }
    // Starts a new file, with 16 bits, 44100 Hz, stereo unless a format was set before.
    bool open(const std::string& fileName);
    // samples: one float per channel, left first. False once the file cannot be written.
    bool writeFrame(const float* samples);
    // n frames from two channel buffers (right is ignored for mono), as n writeFrame calls.
    bool writeFrames(const float* left, const float* right, int n);
    // Completes the sizes and closes the file. False when anything of it could not be written.
    bool close();

    bool isOpen() const { return riff.isOpen(); }
    std::int32_t channelCount() const { return channels; }
    std::int32_t bitsPerSample() const { return bits; }
    bool isFloat() const { return floating; }

    // The "fmt " body, written unchanged.
    unsigned char pcmFormat[16] = {};
    bool formatSet = false;
    riffWriter riff;

private:
    void writeInstrumentChunks();
    void writeTexts();

    // pcmFormat's channel count, bits and rate, kept at hand
    std::int32_t channels = 0;
    std::int32_t bits = 0;
    std::int32_t rate = 0;
    bool floating = false;
    std::int64_t framesWritten = 0;
    bool instrumentSet = false;
    wavInstrument instrument;
    wavTexts texts;
};

// One float sample as a 16-bit WAV value: x * 32767 truncated toward zero, saturated at
// ±32767; NaN gives 0.
inline std::int16_t wavSample16(float x) {
    const double scaled = static_cast<double>(x) * 32767.0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled > -32767.0)
        return static_cast<std::int16_t>(scaled);
    return scaled == scaled ? -32767 : 0; // below the range, or NaN
}

// One float sample as a 24-bit WAV value: x * 8388607 rounded to nearest, saturated at
// ±8388607; NaN gives 0.
inline std::int32_t wavSample24(float x) {
    const double scaled = static_cast<double>(x) * 8388607.0;
    if (scaled >= 8388607.0)
        return 8388607;
    if (scaled > -8388607.0)
        return static_cast<std::int32_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
    return scaled == scaled ? -8388607 : 0;
}

inline bool wavWriter::writeFrame(const float* samples) {
    if (bits != 16)
        return writeFrames(samples, samples + 1, 1);
    ++framesWritten;
    unsigned char bytes[4];
    for (std::int32_t c = 0; c < channels; ++c) {
        const auto value = static_cast<std::uint16_t>(wavSample16(samples[c]));
        bytes[2 * c] = static_cast<unsigned char>(value);
        bytes[2 * c + 1] = static_cast<unsigned char>(value >> 8);
    }
    riff.write(bytes, static_cast<std::size_t>(2 * channels));
    return !riff.failed();
}

} // namespace kelvanorix
