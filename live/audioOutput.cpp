/*
 * Opens a stereo float stream on the first audio system that accepts it and lets that system's
 * callback pull the sound from the source. open tries the systems in order and keeps the stream
 * that started; close stops that stream before it lets the source go. The callback runs on the
 * audio system's own thread and shares the source pointer and the frame counter with the output,
 * so both are set before the stream opens.
 */
#include "live/audioOutput.h"

#include <RtAudio.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace kelvanorix {

struct audioOutput::stream {
    RtAudio system;
    explicit stream(RtAudio::Api api) : system(api) { system.showWarnings(false); }
};

struct audioOutputCallback {
    static int call(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* user) {
        auto* self = static_cast<audioOutput*>(user);
        auto* samples = static_cast<float*>(output);
        // The stream is not interleaved: the buffer holds all left samples, then all right ones,
        // so with 256 frames the right channel starts at float 256.
        self->playingSource->render(samples, samples + frames, static_cast<int>(frames));
        self->played += frames;
        // 0 tells RtAudio to keep the stream running.
        return 0;
    }
};

namespace {

// The systems to try, in order: KELVANORIX_AUDIO names one ("alsa", "pulse", "jack").
std::vector<RtAudio::Api> systemsToTry() {
    // RtAudio answers UNSPECIFIED for a name it does not know, which open turns into a message of
    // its own.
    if (const char* named = std::getenv("KELVANORIX_AUDIO"); named && *named)
        return {RtAudio::getCompiledApiByName(named)};
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    std::vector<RtAudio::Api> order;
    // The outer loop runs over the preferred order, so that order decides, not the one in which
    // RtAudio lists its systems.
    for (const RtAudio::Api api :
         {RtAudio::LINUX_PULSE, RtAudio::UNIX_JACK, RtAudio::LINUX_ALSA, RtAudio::WINDOWS_WASAPI})
        for (const RtAudio::Api have : compiled)
            if (have == api)
                order.push_back(api);
    return order;
}

// The system as its users call it.
std::string systemName(RtAudio::Api api) {
    switch (api) {
    case RtAudio::LINUX_PULSE:
        return "PulseAudio";
    case RtAudio::UNIX_JACK:
        return "JACK";
    case RtAudio::LINUX_ALSA:
        return "ALSA default";
    default:
        return RtAudio::getApiDisplayName(api);
    }
}

} // namespace

audioOutput::audioOutput() = default;

audioOutput::~audioOutput() {
    close();
}

std::string audioOutput::open(audioSource& source, int rate) {
    close();
#ifndef _WIN32
    // JACK would otherwise start a server of its own when none runs.
    setenv("JACK_NO_START_SERVER", "1", 0);
#endif
    const char* const named = std::getenv("KELVANORIX_AUDIO");
    const bool chosen = named && *named;
    // Where every system was tried, the user is told what to start; the last one's words follow.
    const std::string whatToDo = "No sound output: start JACK or PulseAudio, or choose an ALSA "
                                 "device with KELVANORIX_AUDIO=alsa.";
    std::string whyNot = whatToDo;
    for (const RtAudio::Api api : systemsToTry()) {
        if (api == RtAudio::UNSPECIFIED)
            return "No sound output: KELVANORIX_AUDIO names no audio system of this build (alsa, "
                   "pulse or jack).";
        try {
            auto candidate = std::make_unique<stream>(api);
            RtAudio::StreamParameters parameters;
            parameters.deviceId = candidate->system.getDefaultOutputDevice();
            parameters.nChannels = 2;
            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_ALSA_USE_DEFAULT;
            options.numberOfBuffers = 2;
            options.streamName = "Kelvanorix";
            unsigned frames = bufferFrames;
            playingSource = &source;
            played = 0;
            candidate->system.openStream(&parameters, nullptr, RTAUDIO_FLOAT32,
                                         static_cast<unsigned>(rate), &frames,
                                         &audioOutputCallback::call, this, &options);
            candidate->system.startStream();
            latency = candidate->system.getStreamLatency();
            // Where the system reports no latency, the two buffers asked for stand in: 256 frames
            // give 512. frames holds the size the system granted, which may differ from the one
            // requested.
            if (latency <= 0)
                latency = static_cast<long>(frames) * 2;
            deviceName = systemName(api);
            // Kept only once it has started: an exception before this destroys the candidate, and
            // the loop goes on to the next system.
            open_ = std::move(candidate);
            return {};
        } catch (const RtAudioError& error) {
            const std::string said = systemName(api) + " says \"" + error.getMessage() + "\".";
            whyNot = chosen ? "No sound output: " + said : whatToDo + " " + said;
        }
    }
    playingSource = nullptr;
    return whyNot;
}

void audioOutput::close() {
    if (!open_)
        return;
    try {
        if (open_->system.isStreamRunning())
            open_->system.stopStream();
        open_->system.closeStream();
    } catch (const RtAudioError&) {
        // a system that fails to stop has stopped all the same for us
    }
    // The stream goes before the source pointer is cleared, since a callback still running would
    // read that pointer.
    open_.reset();
    playingSource = nullptr;
}

bool audioOutput::playing() const {
    return open_ != nullptr;
}

} // namespace kelvanorix
