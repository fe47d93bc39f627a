#include "audiofile/wavWriter.h"

#include "platform/byteOrder.h"

namespace kelvanorix {

void wavWriter::setFormat(std::int32_t bits, std::int32_t rate, bool stereo) {
    const std::int32_t channels = stereo ? 2 : 1;
    putLittleEndian16(pcmFormat + 0, 1);
    putLittleEndian16(pcmFormat + 2, static_cast<std::uint16_t>(channels));
    putLittleEndian32(pcmFormat + 4, static_cast<std::uint32_t>(rate));
    // Bytes a second, counted in 64 bits: a high rate at 32 bits overflows an int.
    const std::int64_t bytesPerSecond = std::int64_t{channels} * rate * bits / 8;
    putLittleEndian32(pcmFormat + 8, static_cast<std::uint32_t>(bytesPerSecond));
    putLittleEndian16(pcmFormat + 12, static_cast<std::uint16_t>(channels * bits / 8));
    putLittleEndian16(pcmFormat + 14, static_cast<std::uint16_t>(bits));
    this->channels = channels;
    this->bits = bits;
    formatSet = true;
}

bool wavWriter::open(const std::string& fileName) {
    if (!formatSet)
        setFormat(16, 44100, true);
    if (!riff.open(fileName))
        return false;
    riff.beginChunk("RIFF");
    riff.writeFourCC("WAVE");
    riff.beginChunk("fmt ");
    riff.write(pcmFormat, sizeof pcmFormat);
    riff.endChunk();
    riff.beginChunk("data");
    return true;
}

bool wavWriter::writeFrames(const float* left, const float* right, int n) {
    if (bits != 16)
        return !riff.failed();
    constexpr int blockFrames = 256;
    unsigned char bytes[4 * blockFrames];
    for (int done = 0; done < n;) {
        const int count = n - done < blockFrames ? n - done : blockFrames;
        unsigned char* out = bytes;
        for (int i = 0; i < count; ++i) {
            const float frame[2] = {left[done + i], right[done + i]};
            for (std::int32_t c = 0; c < channels; ++c, out += 2)
                putLittleEndian16(out, static_cast<std::uint16_t>(wavSample16(frame[c])));
        }
        riff.write(bytes, static_cast<std::size_t>(out - bytes));
        done += count;
    }
    return !riff.failed();
}

bool wavWriter::close() {
    riff.endChunk();
    riff.endChunk();
    return riff.close();
}

} // namespace kelvanorix
