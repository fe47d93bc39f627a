/*
 * Turns the bytes of a capture file back into left and right floats: whole into a sample, from an
 * offset into two buffers, or block by block into a sink. The first readCapture gets the frame
 * count from the file's size and hands on to the second, which sizes the sample before
 * readCaptureFrames fills its channels. Both reading loops flush and seek before they read, as C
 * requires of a stream that was just written, and leave the position where the reading ended.
 */
#include "record/captureFile.h"

#include "platform/byteOrder.h"
#include "platform/filePosition.h"
#include "record/frameSink.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kelvanorix {

namespace {

// count frames of a capture file's bytes into left and right.
void decodeFrames(const unsigned char* bytes, int count, float* left, float* right) {
    if constexpr (std::endian::native == std::endian::little) {
        for (int i = 0; i < count; ++i) {
            std::memcpy(left + i, bytes + 8 * i, 4);
            std::memcpy(right + i, bytes + 8 * i + 4, 4);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            left[i] = floatFromBits(getLittleEndian32(bytes + 8 * i));
            right[i] = floatFromBits(getLittleEndian32(bytes + 8 * i + 4));
        }
    }
}

} // namespace

bool readCapture(std::FILE* file, h8v2_sample& sample) {
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0)
        return false;
    // A partial frame at the end is dropped: 20 bytes give 2 frames.
    const std::int64_t size = filePosition(file);
    return size >= 0 && readCapture(file, 0, size / 8, sample);
}

bool readCapture(std::FILE* file, std::int64_t offset, long long frames, h8v2_sample& sample) {
    // The bound comes before the cast, which would otherwise change a larger count, and the
    // channels are touched only once setSize has succeeded.
    return frames >= 0 && frames <= 0x7FFFFFFF &&
           sample.setSize(2, static_cast<std::int32_t>(frames)) &&
           readCaptureFrames(file, offset, sample.frames, sample.channelData[0].data(),
                             sample.channelData[1].data());
}

bool readCaptureFrames(std::FILE* file, std::int64_t offset, std::int32_t frames, float* left,
                       float* right) {
    if (std::fflush(file) != 0 || !seekFile(file, offset))
        return false;
    unsigned char bytes[8 * 1024];
    for (std::int32_t f = 0; f < frames;) {
        const std::int32_t n = std::min<std::int32_t>(1024, frames - f);
        // Items of 8 bytes make fread count whole frames; on a short read the blocks already
        // decoded stay in left and right.
        if (std::fread(bytes, 8, static_cast<std::size_t>(n), file) != static_cast<std::size_t>(n))
            return false;
        decodeFrames(bytes, n, left + f, right + f);
        f += n;
    }
    return true;
}

bool copyCapture(std::FILE* file, frameSink& sink) {
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    constexpr int blockFrames = 1024;
    unsigned char bytes[8 * blockFrames];
    float left[blockFrames];
    float right[blockFrames];
    for (;;) {
        const auto n = static_cast<int>(std::fread(bytes, 8, blockFrames, file));
        decodeFrames(bytes, n, left, right);
        // A file of exactly 2048 frames takes a third round with n == 0, which must not reach the
        // sink.
        if (n > 0 && !sink.write(left, right, n))
            return false;
        if (n < blockFrames)
            return std::ferror(file) == 0;
    }
}

} // namespace kelvanorix
