#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// One JACK client that plays an external instrument: a MIDI output and one or two audio inputs,
// connected to the ports named. In its process callback (JACK's thread) the MIDI messages
// queued go out at the start of the cycle, and what the inputs captured goes, cycle by cycle and
// marked with the frame of the stream it starts at, into a ring the reader drains. The callback
// allocates nothing and takes no lock; the reader's side is one thread.
class jackLink {
public:
    // Opens a client on the JACK server of the environment (JACK_DEFAULT_SERVER) and connects
    // it; null, with why for the user, when there is no server or a port is not there.
    static std::unique_ptr<jackLink>
    open(const std::string& midiOut, const std::vector<std::string>& audioIn, std::string& why);
    ~jackLink();
    jackLink(const jackLink&) = delete;
    jackLink& operator=(const jackLink&) = delete;

    int rate() const { return sampleRate; }
    // Whether the server still runs the client.
    bool alive() const { return !shutDown.load(); }
    // How many cycles the server has missed since the client started (xruns): each may have
    // left a gap in what was captured, or moved it by a period.
    std::uint64_t xrunCount() const { return xruns.load(std::memory_order_acquire); }

    // Queues a MIDI message (a channel message, or a system exclusive of at most 4096 bytes):
    // false when the queue is full. It goes out at the start of a cycle to come.
    bool send(const std::uint8_t* bytes, std::size_t size);
    // How many messages have gone out, and the stream frame of the cycle the last went out in.
    std::uint64_t sentCount() const { return sent.load(std::memory_order_acquire); }
    std::int64_t lastSentFrame() const { return sentFrame.load(std::memory_order_acquire); }
    std::uint64_t queuedCount() const { return queued; }

    // The next captured frame's place in the stream (frames since the client started), and
    // its two channels (a mono input on both) into left and right, up to frames of them: how
    // many were there. Frames the ring lost for want of room leave a gap in the stream.
    std::int64_t readPosition() const { return blockStart + static_cast<std::int64_t>(blockAt); }
    std::size_t read(float* left, float* right, std::size_t frames);
    // The frames up to position are passed over (those already captured).
    void skipTo(std::int64_t position);

private:
    jackLink() = default;
    static int process(std::uint32_t frames, void* self);
    static void shutdown(void* self);
    static int xrun(void* self);
    bool nextBlock();

    jack_client_t* client = nullptr;
    jack_port_t* midiPort = nullptr;
    std::vector<jack_port_t*> audioPorts;
    jack_ringbuffer_t* midiRing = nullptr;
    jack_ringbuffer_t* audioRing = nullptr;
    int sampleRate = 44100;
    std::atomic<bool> shutDown{false};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> xruns{0};
    std::atomic<std::int64_t> sentFrame{-1};
    std::uint64_t queued = 0;
    std::int64_t captured = 0; // the callback's: frames of the stream so far
    // The reader's block: the frames of one cycle, left then right.
    std::vector<float> block;
    std::int64_t blockStart = 0;
    std::size_t blockFrames = 0;
    std::size_t blockAt = 0;
};

} // namespace kelvanorix
