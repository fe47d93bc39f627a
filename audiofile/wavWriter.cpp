/*
 * Streams float samples into a WAV file as nested RIFF chunks. open writes the header and leaves
 * the outer chunk and the data chunk open, writeFrames converts samples in a small stack buffer
 * and appends them, and close ends the data chunk, adds the optional trailing chunks and then ends
 * the outer one. Both the header bytes and the conversion depend on what setFormat stored, so the
 * format has to be settled before open. The frame count and the instrument flag belong to a single
 * file, while format and texts carry over to the next.
 */
#include "audiofile/wavWriter.h"

#include "platform/byteOrder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvanorix {

namespace {

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;

void putField(riffWriter& riff, std::uint32_t value) {
    unsigned char bytes[4];
    putLittleEndian32(bytes, value);
    riff.write(bytes, 4);
}

// Limits a key or velocity to the seven-bit MIDI range: 130 becomes 127 and -1 becomes 0.
std::uint8_t midiByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}

} // namespace

// Fills the header image and the matching members together, because open writes the first and
// writeFrames obeys the second. For 24-bit stereo at 44100 Hz the fields hold 264600 bytes a
// second and 6 bytes a frame.
void wavWriter::setFormat(std::int32_t bits, std::int32_t rate, bool stereo, bool floating) {
    const std::int32_t channels = stereo ? 2 : 1;
    putLittleEndian16(pcmFormat + 0, floating ? formatFloat : formatPcm);
    putLittleEndian16(pcmFormat + 2, static_cast<std::uint16_t>(channels));
    putLittleEndian32(pcmFormat + 4, static_cast<std::uint32_t>(rate));
    // Bytes a second, counted in 64 bits: a high rate at 32 bits overflows an int.
    const std::int64_t bytesPerSecond = std::int64_t{channels} * rate * bits / 8;
    putLittleEndian32(pcmFormat + 8, static_cast<std::uint32_t>(bytesPerSecond));
    putLittleEndian16(pcmFormat + 12, static_cast<std::uint16_t>(channels * bits / 8));
    putLittleEndian16(pcmFormat + 14, static_cast<std::uint16_t>(bits));
    this->channels = channels;
    this->bits = bits;
    this->rate = rate;
    this->floating = floating;
    formatSet = true;
}

// Must follow open, which clears the flag; an instrument given earlier would be dropped.
void wavWriter::setInstrument(const wavInstrument& chunks) {
    instrument = chunks;
    instrumentSet = true;
}

bool wavWriter::open(const std::string& fileName) {
    if (!formatSet)
        setFormat(16, 44100, true);
    // A refused open returns here, before the frame count and the instrument flag are reset.
    if (!riff.open(fileName))
        return false;
    framesWritten = 0;
    instrumentSet = false;
    riff.beginChunk("RIFF");
    riff.writeFourCC("WAVE");
    riff.beginChunk("fmt ");
    riff.write(pcmFormat, sizeof pcmFormat);
    // The two extra bytes make the float header body 18 bytes long instead of 16.
    if (floating) {
        const unsigned char noExtension[2] = {0, 0}; // cbSize: what a non-PCM format must have
        riff.write(noExtension, 2);
    }
    riff.endChunk();
    // Stays open on return, so that whatever writeFrames appends lands inside it; close ends it.
    riff.beginChunk("data");
    return true;
}

bool wavWriter::writeFrames(const float* left, const float* right, int n) {
    // A depth without a conversion below writes nothing and leaves the frame count alone; the
    // answer still reports earlier failures.
    if (bits != 16 && bits != 24 && !floating)
        return !riff.failed();
    constexpr int blockFrames = 256;
    // Room for the widest case, two channels of 4 bytes: 2048 bytes for 256 frames.
    unsigned char bytes[2 * 4 * blockFrames];
    // Converts block by block: 600 frames go out as 256, 256 and 88. With n at 0 nothing is
    // written.
    for (int done = 0; done < n;) {
        const int count = n - done < blockFrames ? n - done : blockFrames;
        unsigned char* out = bytes;
        for (int i = 0; i < count; ++i) {
            // The right buffer is not read for mono, so it need not hold n samples then.
            const float frame[2] = {left[done + i], channels > 1 ? right[done + i] : 0.0f};
            for (std::int32_t c = 0; c < channels; ++c) {
                if (floating) {
                    const float x = frame[c];
                    putLittleEndian32(out, floatBits(x == x ? x : 0.0f));
                    out += 4;
                } else if (bits == 24) {
                    // The unsigned cast keeps the two's complement bits, so the low three bytes
                    // are the 24-bit value: -1 gives FF FF FF.
                    const auto value = static_cast<std::uint32_t>(wavSample24(frame[c]));
                    out[0] = static_cast<unsigned char>(value);
                    out[1] = static_cast<unsigned char>(value >> 8);
                    out[2] = static_cast<unsigned char>(value >> 16);
                    out += 3;
                } else {
                    putLittleEndian16(out, static_cast<std::uint16_t>(wavSample16(frame[c])));
                    out += 2;
                }
            }
        }
        // The length follows from how far out moved: 88 stereo frames at 24 bits are 528 bytes.
        riff.write(bytes, static_cast<std::size_t>(out - bytes));
        done += count;
    }
    // Counts frames, not samples, for the "fact" chunk that close writes.
    framesWritten += n;
    return !riff.failed();
}

// "smpl": manufacturer, product, sample period in ns, unity note, pitch fraction, SMPTE format
// and offset, loop count, sampler data; then each loop: cue id, type (0 forward), first frame,
// last frame (inclusive), fraction, play count (0 for ever). "inst": unshifted note, fine tune,
// gain, low and high note, low and high velocity.
void wavWriter::writeInstrumentChunks() {
    riff.beginChunk("smpl");
    putField(riff, 0);
    putField(riff, 0);
    // Truncated to whole nanoseconds, 22675 at 44100 Hz; the lower bound of 1 prevents a division
    // by zero.
    putField(riff, static_cast<std::uint32_t>(1e9 / std::max(rate, 1))); // as libsndfile has it
    putField(riff, static_cast<std::uint32_t>(midiByte(instrument.rootKey)));
    putField(riff, 0);
    putField(riff, 0);
    putField(riff, 0);
    putField(riff, instrument.looped ? 1 : 0);
    putField(riff, 0);
    // The loop record must be present exactly when the count above is 1; it takes the body from 36
    // to 60 bytes.
    if (instrument.looped) {
        putField(riff, 0);
        putField(riff, 0);
        putField(riff, instrument.loopStart);
        // loopEnd is exclusive but the chunk wants the last frame played: 1000 is stored as 999.
        putField(riff, instrument.loopEnd - 1);
        putField(riff, 0);
        putField(riff, 0);
    }
    riff.endChunk();
    riff.beginChunk("inst");
    const std::uint8_t inst[8] = {midiByte(instrument.rootKey),
                                  0,
                                  0,
                                  midiByte(instrument.lowKey),
                                  midiByte(instrument.highKey),
                                  midiByte(instrument.lowVelocity),
                                  midiByte(instrument.highVelocity),
                                  0};
    // Only seven of the eight bytes are the body; the last is kept for the padding, written once
    // the chunk has ended.
    riff.write(inst, 7);
    riff.endChunk();
    riff.write(inst + 7, 1); // the pad byte after an odd chunk
}

// Each text zero-terminated, and padded to an even length as every chunk is.
void wavWriter::writeTexts() {
    if (texts.artist.empty() && texts.copyright.empty() && texts.comment.empty())
        return;
    riff.beginChunk("LIST");
    riff.writeFourCC("INFO");
    const std::pair<const char*, const std::string*> fields[] = {{"IART", &texts.artist},
                                                                 {"ICOP", &texts.copyright},
                                                                 {"ICMT", &texts.comment},
                                                                 {"ISFT", &texts.software}};
    for (const auto& [id, text] : fields) {
        if (text->empty())
            continue;
        riff.beginChunk(id);
        // The extra byte is the terminator that c_str guarantees.
        riff.write(text->c_str(), text->size() + 1);
        riff.endChunk();
        // The terminator turns an even text length into an odd chunk: "ab" takes 3 bytes and a
        // pad, "abc" takes 4 and none.
        if (text->size() % 2 == 0)
            riff.write("", 1); // the pad byte after an odd chunk
    }
    riff.endChunk();
}

// The order matters: the data chunk ends first, the trailing chunks follow it, and the enclosing
// RIFF chunk ends last so that it contains them all.
bool wavWriter::close() {
    riff.endChunk();
    if (floating) {
        riff.beginChunk("fact");
        putField(riff, static_cast<std::uint32_t>(framesWritten));
        riff.endChunk();
    }
    if (instrumentSet)
        writeInstrumentChunks();
    writeTexts();
    riff.endChunk();
    instrumentSet = false;
    return riff.close();
}

} // namespace kelvanorix
