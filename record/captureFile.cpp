#include "record/captureFile.h"

#include "platform/byteOrder.h"
#include "platform/filePosition.h"
#include "record/frameSink.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>

namespace kelvanorix {

bool readCapture(std::FILE* file, h8v2_sample& sample) {
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const std::int64_t size = filePosition(file);
    return size >= 0 && readCapture(file, 0, size / 8, sample);
}

bool readCapture(std::FILE* file, std::int64_t offset, long long frames, h8v2_sample& sample) {
    if (std::fflush(file) != 0 || !seekFile(file, offset))
        return false;
    if (frames < 0 || frames > 0x7FFFFFFF || !sample.setSize(2, static_cast<std::int32_t>(frames)))
        return false;
    unsigned char bytes[8 * 1024];
    for (std::int32_t f = 0; f < sample.frames;) {
        const std::int32_t n = std::min<std::int32_t>(1024, sample.frames - f);
        if (std::fread(bytes, 8, static_cast<std::size_t>(n), file) != static_cast<std::size_t>(n))
            return false;
        for (std::int32_t i = 0; i < n; ++i, ++f) {
            sample.channelData[0][static_cast<std::size_t>(f)] =
                floatFromBits(getLittleEndian32(bytes + 8 * i));
            sample.channelData[1][static_cast<std::size_t>(f)] =
                floatFromBits(getLittleEndian32(bytes + 8 * i + 4));
        }
    }
    return true;
}

bool readCaptureChannel(std::FILE* file, std::int64_t offset, std::int32_t frames, int channel,
                        float* points) {
    if (std::fflush(file) != 0 || !seekFile(file, offset))
        return false;
    unsigned char bytes[8 * 1024];
    for (std::int32_t f = 0; f < frames;) {
        const std::int32_t n = std::min<std::int32_t>(1024, frames - f);
        if (std::fread(bytes, 8, static_cast<std::size_t>(n), file) != static_cast<std::size_t>(n))
            return false;
        for (std::int32_t i = 0; i < n; ++i, ++f)
            points[f] = floatFromBits(getLittleEndian32(bytes + 8 * i + 4 * channel));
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
        for (int i = 0; i < n; ++i) {
            left[i] = floatFromBits(getLittleEndian32(bytes + 8 * i));
            right[i] = floatFromBits(getLittleEndian32(bytes + 8 * i + 4));
        }
        if (n > 0 && !sink.write(left, right, n))
            return false;
        if (n < blockFrames)
            return std::ferror(file) == 0;
    }
}

} // namespace kelvanorix
