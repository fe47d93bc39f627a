/*
 * Carries blocks of stereo frames to their destinations through one interface: a WAV writer, a raw
 * capture file, memory, or other sinks. Scaling and teeing sinks wrap others, so they can be
 * chained, and a false from an inner write passes straight out to the caller. The failure text is
 * then asked of the sink where the write failed.
 */
#include "record/frameSink.h"

#include "audiofile/wavWriter.h"
#include "platform/byteOrder.h"
#include "platform/systemError.h"

#include <algorithm>
#include <bit>
#include <cerrno>

namespace kelvanorix {

bool wavSink::write(const float* left, const float* right, int n) {
    return writer.writeFrames(left, right, n);
}

std::string wavSink::failureText() const {
    return writer.riff.failureText();
}

bool scaledSink::write(const float* left, const float* right, int n) {
    // At unity gain the caller's block goes on whole and unchanged, without the copy.
    if (gain == 1.0)
        return next.write(left, right, n);
    constexpr int blockFrames = 256;
    float scaledLeft[blockFrames];
    float scaledRight[blockFrames];
    for (int done = 0; done < n;) {
        // The input is const, so scaled values go through a fixed buffer on the stack; 600 frames
        // reach next as 256, 256 and 88.
        const int count = std::min(blockFrames, n - done);
        for (int i = 0; i < count; ++i) {
            scaledLeft[i] = static_cast<float>(left[done + i] * gain);
            scaledRight[i] = static_cast<float>(right[done + i] * gain);
        }
        if (!next.write(scaledLeft, scaledRight, count))
            return false;
        done += count;
    }
    return true;
}

bool captureSink::write(const float* left, const float* right, int n) {
    constexpr int blockFrames = 512;
    // The file's bytes are little-endian floats: on such a processor, the floats themselves.
    static_assert(sizeof(float) == 4);
    float frames[2 * blockFrames];
    // The same buffer seen as bytes: frame 3 has its left value at byte 24 and its right at byte
    // 28.
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(frames);
    for (int done = 0; done < n;) {
        const int count = n - done < blockFrames ? n - done : blockFrames;
        for (int i = 0; i < count; ++i) {
            if constexpr (std::endian::native == std::endian::little) {
                frames[2 * i] = left[done + i];
                frames[2 * i + 1] = right[done + i];
            } else {
                putLittleEndian32(bytes + 8 * i, floatBits(left[done + i]));
                putLittleEndian32(bytes + 8 * i + 4, floatBits(right[done + i]));
            }
        }
        const auto size = static_cast<std::size_t>(8 * count);
        if (std::fwrite(bytes, 1, size, file) != size) {
            // errno is read at once, before another library call can change it. Part of the block
            // may already be in the file.
            failure = systemErrorText(errno);
            return false;
        }
        done += count;
    }
    return true;
}

bool heldSink::write(const float* left, const float* right, int n) {
    // Appends, so successive blocks join into one recording until clear.
    channels[0].insert(channels[0].end(), left, left + n);
    channels[1].insert(channels[1].end(), right, right + n);
    return true;
}

void heldSink::reserve(std::int64_t frames) {
    for (std::vector<float>& channel : channels)
        channel.reserve(static_cast<std::size_t>(frames));
}

void heldSink::clear() {
    // Clearing a vector keeps its capacity, so the next recording reuses the memory.
    for (std::vector<float>& channel : channels)
        channel.clear();
}

bool teeSink::write(const float* left, const float* right, int n) {
    for (frameSink* const sink : sinks)
        if (!sink->write(left, right, n)) {
            // Sinks before this one already have the block and those after it do not, so after a
            // failure their contents no longer match.
            failing = sink;
            return false;
        }
    return true;
}

std::string teeSink::failureText() const {
    return failing ? failing->failureText() : std::string();
}

} // namespace kelvanorix
