/*
 * Passes captured audio from one writing thread to one reading thread as blocks, each a header
 * with start frame and length, then its left and its right samples. write() puts in a whole block
 * or nothing; nextBlock() takes one out into the reader's own buffer, through which read() and
 * skipTo() advance. Neither waits: both stop when the ring has no whole block left.
 */
#include "externalhost/captureRing.h"

#include <algorithm>

namespace kelvanorix {

namespace {

// Two seconds of stereo at 96 kHz and more: the reader drains it block by block.
constexpr std::size_t ringBytes = 4 * 1024 * 1024;

struct blockHeader {
    std::int64_t start;
    std::uint32_t frames;
};

} // namespace

// The block holds the longest cycle write() lets in, so nextBlock() need not check the length.
captureRing::captureRing() : ring(jack_ringbuffer_create(ringBytes)), block(2 * mostFrames) {}

captureRing::~captureRing() {
    if (ring)
        jack_ringbuffer_free(ring);
}

void captureRing::write(std::int64_t start, const float* left, const float* right,
                        std::uint32_t frames) {
    const std::size_t bytes = sizeof(blockHeader) + 2 * frames * sizeof(float);
    if (frames > mostFrames || jack_ringbuffer_write_space(ring) < bytes)
        return;
    const blockHeader header{start, frames};
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&header), sizeof header);
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(left), frames * sizeof(float));
    jack_ringbuffer_write(ring, reinterpret_cast<const char*>(right), frames * sizeof(float));
}

bool captureRing::nextBlock() {
    blockHeader header{};
    if (jack_ringbuffer_read_space(ring) < sizeof header)
        return false;
    // Only peeked at, since the writer adds a block in three steps: if its samples are not all in
    // yet, the header must stay for the next call.
    jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&header), sizeof header);
    const std::size_t bytes = sizeof header + 2 * header.frames * sizeof(float);
    if (jack_ringbuffer_read_space(ring) < bytes)
        return false;
    jack_ringbuffer_read_advance(ring, sizeof header);
    jack_ringbuffer_read(ring, reinterpret_cast<char*>(block.data()),
                         2 * header.frames * sizeof(float));
    blockStart = header.start;
    blockFrames = header.frames;
    blockAt = 0;
    return true;
}

std::size_t captureRing::read(float* left, float* right, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        if (blockAt >= blockFrames && !nextBlock())
            break;
        const std::size_t n = std::min(frames - done, blockFrames - blockAt);
        if (left)
            std::copy_n(block.data() + blockAt, n, left + done);
        if (right)
            std::copy_n(block.data() + blockFrames + blockAt, n, right + done);
        blockAt += n;
        done += n;
    }
    return done;
}

void captureRing::skipTo(std::int64_t position) {
    while (readPosition() < position) {
        if (blockAt >= blockFrames && !nextBlock())
            return;
        // At the start of a block of 256 frames from 1024, a position of 1100 passes over 76. A
        // position inside a gap ends at the next block's start, beyond it.
        const auto left = static_cast<std::size_t>(position - readPosition());
        blockAt += std::min(left, blockFrames - blockAt);
    }
}

} // namespace kelvanorix
