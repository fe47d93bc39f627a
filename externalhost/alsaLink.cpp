/*
 * Sends MIDI through RtMidi and records through RtAudio, the two tied together by one count of
 * captured frames. The audio callback hands each cycle to the ring, then advances that count and
 * notes the time; send() uses both to say at which stream frame a message went out. The two
 * threads share atomics and no lock. A link comes from open(), which starts the stream last, and
 * its destructor closes the stream while the object the callback writes to still exists.
 */
#include "externalhost/alsaLink.h"

#include <RtAudio.h>
#include <RtMidi.h>

#include <algorithm>
#include <vector>

namespace kelvanorix {

namespace {

constexpr unsigned int cycleFrames = 256;

// The one of names that is name, or the only one that holds it; -1, with why, when none or
// several do. An empty name is none to choose.
int chosen(const std::vector<std::string>& names, const std::string& name, const char* what,
           std::string& why) {
    std::vector<int> holding;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An exact name wins, even when other names hold it too: with "Synth" and "Synth 2" there,
        // "Synth" takes the first, while "Syn" fits both and is refused.
        if (names[i] == name)
            return static_cast<int>(i);
        if (names[i].find(name) != std::string::npos)
            holding.push_back(static_cast<int>(i));
    }
    if (holding.size() == 1)
        return holding.front();
    std::string listed;
    for (const std::string& n : names)
        if (!n.empty()) // a device that records nothing
            listed += (listed.empty() ? "" : ", ") + ("\"" + n + "\"");
    why = std::string(holding.empty() ? "no " : "more than one ") + what + " \"" + name + "\"" +
          (listed.empty() ? std::string(" (there is none)") : "; there are " + listed);
    return -1;
}

std::int64_t ticksNow() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace

alsaLink::alsaLink() = default;

alsaLink::~alsaLink() {
    try {
        if (audio && audio->isStreamOpen())
            audio->closeStream();
    } catch (const RtAudioError&) {
        // Going anyway.
    }
}

std::unique_ptr<alsaLink> alsaLink::open(const std::string& midiOut, const std::string& audioIn,
                                         int channels, int rate, std::string& why) {
    std::unique_ptr<alsaLink> link(new alsaLink);
    try {
        link->midi = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Kelvanorix");
        std::vector<std::string> ports;
        for (unsigned int i = 0; i < link->midi->getPortCount(); ++i)
            ports.push_back(link->midi->getPortName(i));
        const int port = chosen(ports, midiOut, "ALSA MIDI port", why);
        if (port < 0)
            return nullptr;
        link->midi->openPort(static_cast<unsigned int>(port), "midi_out");

        link->audio = std::make_unique<RtAudio>(RtAudio::LINUX_ALSA);
        std::vector<std::string> devices;
        std::vector<RtAudio::DeviceInfo> infos;
        for (unsigned int i = 0; i < link->audio->getDeviceCount(); ++i) {
            infos.push_back(link->audio->getDeviceInfo(i));
            // A device without inputs keeps its place under an empty name, because the index
            // chosen here is also RtAudio's device id below.
            devices.push_back(infos.back().inputChannels > 0 ? infos.back().name : "");
        }
        const int device = chosen(devices, audioIn, "ALSA capture device", why);
        if (device < 0)
            return nullptr;
        const RtAudio::DeviceInfo& info = infos[static_cast<std::size_t>(device)];
        // A mono device asked for two channels gives one, and an eight-input device asked for two
        // gives two; the lower bound holds when channels is 0 or less.
        link->channelCount = std::clamp(std::min<int>(channels, info.inputChannels), 1, 2);
        link->sampleRate = rate > 0 ? rate : static_cast<int>(info.preferredSampleRate);
        RtAudio::StreamParameters input;
        input.deviceId = static_cast<unsigned int>(device);
        input.nChannels = static_cast<unsigned int>(link->channelCount);
        RtAudio::StreamOptions options;
        // Each channel comes as a run of its own, which is how capture() finds the right one.
        options.flags = RTAUDIO_NONINTERLEAVED;
        options.streamName = "Kelvanorix";
        // RtAudio may change this to the size the device really takes, hence the test after the
        // call.
        unsigned int frames = cycleFrames;
        link->audio->openStream(nullptr, &input, RTAUDIO_FLOAT32,
                                static_cast<unsigned int>(link->sampleRate), &frames, &capture,
                                link.get(), &options);
        // The ring drops longer cycles whole, so nothing from such a device would ever be
        // recorded.
        if (frames > captureRing::mostFrames) {
            why = "the ALSA capture device takes cycles longer than " +
                  std::to_string(captureRing::mostFrames) + " frames";
            return nullptr;
        }
        link->audio->startStream();
    } catch (const RtMidiError& error) {
        why = "ALSA's sequencer cannot be opened (" + error.getMessage() + ")";
        return nullptr;
    } catch (const RtAudioError& error) {
        why = "the ALSA capture device cannot record (" + error.getMessage() + ")";
        return nullptr;
    }
    return link;
}

int alsaLink::capture(void*, void* input, unsigned int frames, double, unsigned int status,
                      void* self) {
    auto& link = *static_cast<alsaLink*>(self);
    if (status & RTAUDIO_INPUT_OVERFLOW)
        link.overflows.fetch_add(1);
    const auto* const left = static_cast<const float*>(input);
    // The right channel follows the whole of the left: with 256 frames it starts at sample 256. A
    // mono device's one channel is written to both sides.
    const float* const right = link.channelCount > 1 ? left + frames : left;
    const std::int64_t start = link.streamFrames.load();
    link.ring.write(start, left, right, frames);
    // The count goes on even when the ring had no room, so later cycles keep their true place and
    // the loss shows as a gap.
    link.streamFrames.store(start + frames);
    link.capturedAt.store(ticksNow());
    return 0;
}

std::int64_t alsaLink::frameNow() const {
    if (capturedAt.load() == 0)
        return streamFrames.load(); // nothing captured yet
    // Between cycles the clock fills in: 10 ms after the last one, at 48000 Hz, adds 480 frames to
    // the count.
    const double since = std::chrono::duration<double>(
                             std::chrono::steady_clock::duration(ticksNow() - capturedAt.load()))
                             .count();
    return streamFrames.load() + static_cast<std::int64_t>(since * sampleRate);
}

bool alsaLink::send(const std::uint8_t* bytes, std::size_t size) {
    try {
        midi->sendMessage(bytes, size);
    } catch (const RtMidiError&) {
        // Nothing here sets this back, so alive() stays false from the first failed message on.
        failed.store(true);
        return false;
    }
    // Taken once the message has gone, so a failed one leaves frame and count as they were.
    sentFrame = frameNow();
    ++sent;
    return true;
}

} // namespace kelvanorix
