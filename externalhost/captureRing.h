#pragma once

#include <jack/ringbuffer.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvanorix {

// What an audio thread captures, cycle by cycle and each cycle marked with the frame of the
// stream it starts at, for one reader thread to drain, two channels of it. Lock-free (JACK's
// single-reader, single-writer ring, which needs no server), and the writer allocates nothing.
// Cycles the ring has no room for are lost, leaving a gap in the stream.
class captureRing {
public:
    // The longest cycle taken.
    static constexpr std::size_t mostFrames = 8192;

    captureRing();
    ~captureRing();
    captureRing(const captureRing&) = delete;
    captureRing& operator=(const captureRing&) = delete;

    bool ready() const { return ring != nullptr; }

    // The audio thread's: a cycle of frames from stream frame start on.
    void write(std::int64_t start, const float* left, const float* right, std::uint32_t frames);

    // The reader's: the next frame's place in the stream; its two channels into left and right
    // (either may be null), up to frames of them: how many were there; the frames up to
    // position passed over (those already captured).
    std::int64_t readPosition() const { return blockStart + static_cast<std::int64_t>(blockAt); }
    std::size_t read(float* left, float* right, std::size_t frames);
    void skipTo(std::int64_t position);

private:
    bool nextBlock();

    jack_ringbuffer_t* ring = nullptr;
    // The reader's block: the frames of one cycle, left then right.
    std::vector<float> block;
    std::int64_t blockStart = 0;
    std::size_t blockFrames = 0;
    std::size_t blockAt = 0;
};

} // namespace kelvanorix
