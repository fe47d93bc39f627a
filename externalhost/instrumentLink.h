#pragma once

#include "externalhost/captureRing.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix {

// How an external instrument is reached: its MIDI goes out, its audio comes in, through an
// audio system (JACK, or ALSA) whose own thread moves both. What it captured waits in a ring
// (captured), each frame with its place in the stream, and every message sent is told by the
// stream frame it went out at, so that a recording lines up with its note to the frame.
class instrumentLink {
public:
    virtual ~instrumentLink() = default;

    virtual int rate() const = 0;
    // Whether the audio system still runs it.
    virtual bool alive() const = 0;
    // How many cycles the audio system has missed since it started (xruns, overflows): each may
    // have left a gap in what was captured, or moved it.
    virtual std::uint64_t xrunCount() const = 0;
    // The ports it was connected to that it no longer is (the instrument's program ended, or
    // its ports were taken away), named; empty while every one is. Not the audio thread's.
    virtual std::vector<std::string> lostPorts() const { return {}; }

    // Sends a MIDI message (a channel message, or a system exclusive of at most 4096 bytes):
    // false when it cannot go. It goes out at once, or at the start of a cycle to come.
    virtual bool send(const std::uint8_t* bytes, std::size_t size) = 0;
    // How many messages have been sent, how many have gone out, and the stream frame the last
    // went out at.
    virtual std::uint64_t queuedCount() const = 0;
    virtual std::uint64_t sentCount() const = 0;
    virtual std::int64_t lastSentFrame() const = 0;

    captureRing& captured() { return ring; }

protected:
    captureRing ring;
};

} // namespace kelvanorix
