#pragma once

#include "externalhost/instrumentLink.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class RtAudio;
class RtMidiOut;

namespace kelvanorix {

// An external instrument on ALSA, through RtMidi and RtAudio: MIDI to an ALSA sequencer port (a
// synth's, or a raw MIDI device's as the sequencer offers it), audio from an ALSA capture
// device, its first one or two channels. A message goes out as it is sent, and the stream frame
// it went out at is reckoned from the last cycle captured and the time since, which the probe's
// round trip then takes in; the capture callback (RtAudio's thread) fills the capture ring,
// allocating nothing.
class alsaLink : public instrumentLink {
public:
    // Opens the port and the device named (a full name, or a part of one that names one alone),
    // the device at rate (0: its own preferred rate) with channels (1 or 2; a mono device gives
    // one); null, with why for the user (naming those there are), when either is not there.
    static std::unique_ptr<alsaLink> open(const std::string& midiOut, const std::string& audioIn,
                                          int channels, int rate, std::string& why);
    ~alsaLink() override;
    alsaLink(const alsaLink&) = delete;
    alsaLink& operator=(const alsaLink&) = delete;

    int rate() const override { return sampleRate; }
    bool alive() const override { return !failed.load(); }
    std::uint64_t xrunCount() const override { return overflows.load(); }
    bool send(const std::uint8_t* bytes, std::size_t size) override;
    std::uint64_t queuedCount() const override { return sent; }
    std::uint64_t sentCount() const override { return sent; }
    std::int64_t lastSentFrame() const override { return sentFrame; }

private:
    alsaLink();
    static int capture(void* output, void* input, unsigned int frames, double time,
                       unsigned int status, void* self);
    // The stream frame being captured now.
    std::int64_t frameNow() const;

    std::unique_ptr<RtMidiOut> midi;
    std::unique_ptr<RtAudio> audio;
    int sampleRate = 48000;
    int channelCount = 2;
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> overflows{0};
    std::atomic<std::int64_t> streamFrames{0}; // frames of the stream so far
    std::atomic<std::int64_t> capturedAt{0};   // when the last cycle came, steady-clock ticks
    std::uint64_t sent = 0;
    std::int64_t sentFrame = -1;
};

} // namespace kelvanorix
