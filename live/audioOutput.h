#pragma once

#include "live/audioSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kelvanorix {

// The system's audio output, playing one source live: through PulseAudio, JACK or ALSA's
// default device, whichever answers first, with buffers of 256 frames. A machine without any is
// an ordinary state: open says why, and nothing plays.
class audioOutput {
public:
    static constexpr unsigned bufferFrames = 256;

    audioOutput();
    ~audioOutput();
    audioOutput(const audioOutput&) = delete;
    audioOutput& operator=(const audioOutput&) = delete;

    // Starts playing source (which must outlive the output, or its close) at rate: empty when it
    // plays, else why not, for the user ("No audio output: …").
    std::string open(audioSource& source, int rate);
    void close();
    bool playing() const;

    // Which system and device plays ("ALSA default"), and the frames between a key and its
    // sound leaving the output: the buffers the system keeps.
    const std::string& device() const { return deviceName; }
    long latencyFrames() const { return latency; }
    // Frames handed to the system since open.
    std::int64_t framesPlayed() const { return played.load(); }

private:
    struct stream;
    std::unique_ptr<stream> open_;
    std::string deviceName;
    long latency = 0;
    std::atomic<std::int64_t> played{0};
    audioSource* playingSource = nullptr;

    friend struct audioOutputCallback;
};

} // namespace kelvanorix
