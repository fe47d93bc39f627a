#pragma once

#include "externalhost/instrumentLink.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// An external instrument on JACK: one client with a MIDI output and one or two audio inputs,
// connected to the ports named. In its process callback (JACK's thread) the MIDI messages
// queued go out at the start of the cycle, and what the inputs captured goes, cycle by cycle,
// into the capture ring (a mono input on both channels). The callback allocates nothing and
// takes no lock.
class jackLink : public instrumentLink {
public:
    // Opens a client on the JACK server of the environment (JACK_DEFAULT_SERVER) and connects
    // it; null, with why for the user, when there is no server or a port is not there.
    static std::unique_ptr<jackLink>
    open(const std::string& midiOut, const std::vector<std::string>& audioIn, std::string& why);
    ~jackLink() override;
    jackLink(const jackLink&) = delete;
    jackLink& operator=(const jackLink&) = delete;

    int rate() const override { return sampleRate; }
    bool alive() const override { return !shutDown.load(); }
    std::uint64_t xrunCount() const override { return xruns.load(std::memory_order_acquire); }
    std::vector<std::string> lostPorts() const override;
    // Queued for the next cycle; false when the queue is full.
    bool send(const std::uint8_t* bytes, std::size_t size) override;
    std::uint64_t queuedCount() const override { return queued; }
    std::uint64_t sentCount() const override { return sent.load(std::memory_order_acquire); }
    std::int64_t lastSentFrame() const override {
        return sentFrame.load(std::memory_order_acquire);
    }

private:
    jackLink() = default;
    static int process(std::uint32_t frames, void* self);
    static void shutdown(void* self);
    static int xrun(void* self);

    jack_client_t* client = nullptr;
    jack_port_t* midiPort = nullptr;
    std::vector<jack_port_t*> audioPorts;
    // Each of its ports and the port it was connected to, as the user named it and as the
    // server does.
    struct connection {
        jack_port_t* ours;
        std::string given;
        std::string serverName;
    };
    std::vector<connection> watched;
    jack_ringbuffer_t* midiRing = nullptr;
    int sampleRate = 44100;
    std::atomic<bool> shutDown{false};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> xruns{0};
    std::atomic<std::int64_t> sentFrame{-1};
    std::uint64_t queued = 0;
    std::int64_t streamFrames = 0; // the callback's: frames of the stream so far
};

} // namespace kelvanorix
