/*
 * Runs one JACK client that sends queued MIDI and records audio on the same count of stream
 * frames. open() makes the rings and ports, sets the callbacks, activates the client and only then
 * connects it. After that two threads share the link: the caller's puts messages into midiRing
 * with send(), and JACK's takes them out in process() and fills the capture ring. The MIDI ring
 * has no lock and serves one writer and one reader, so send() belongs to a single thread. What the
 * callbacks report back goes through atomics.
 */
#include "externalhost/jackLink.h"

#include "externalhost/externalSetup.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace kelvanorix {

namespace {

// A JACK ring keeps one byte free, so 65535 are usable: 15 messages of the longest size, each 4096
// bytes and its 4 of length.
constexpr std::size_t midiRingBytes = 64 * 1024;
constexpr std::size_t longestMessage = externalSetup::longestMessage;

} // namespace

std::unique_ptr<jackLink> jackLink::open(const std::string& midiOut,
                                         const std::vector<std::string>& audioIn,
                                         std::string& why) {
    // Owned from the start, so each early return below runs the destructor, which releases what
    // was made so far.
    std::unique_ptr<jackLink> link(new jackLink);
    jack_status_t status{};
    link->client = jack_client_open("kelvanorix", JackNoStartServer, &status);
    if (!link->client) {
        why = "no JACK server is running (start one, or name it in JACK_DEFAULT_SERVER)";
        return nullptr;
    }
    link->sampleRate = static_cast<int>(jack_get_sample_rate(link->client));
    link->midiRing = jack_ringbuffer_create(midiRingBytes);
    link->midiPort =
        jack_port_register(link->client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (std::size_t i = 0; i < audioIn.size() && i < 2; ++i)
        link->audioPorts.push_back(jack_port_register(link->client,
                                                      ("in_" + std::to_string(i + 1)).c_str(),
                                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    if (!link->midiRing || !link->ring.ready() || !link->midiPort ||
        std::find(link->audioPorts.begin(), link->audioPorts.end(), nullptr) !=
            link->audioPorts.end()) {
        why = "the JACK client's ports could not be made";
        return nullptr;
    }
    // Set before activation, as process() may run as soon as the client is active and uses both
    // rings and the ports. The pointer stays good after the return, since moving the unique_ptr
    // does not move the link.
    jack_set_process_callback(link->client, process, link.get());
    jack_on_shutdown(link->client, shutdown, link.get());
    jack_set_xrun_callback(link->client, xrun, link.get());
    if (jack_activate(link->client) != 0) {
        why = "the JACK client could not be started";
        return nullptr;
    }
    // JACK connects only the ports of an active client, and takes the source first: here our port,
    // for the audio below the instrument's.
    if (jack_connect(link->client, jack_port_name(link->midiPort), midiOut.c_str()) != 0) {
        why = "no JACK MIDI input \"" + midiOut + "\" to play";
        return nullptr;
    }
    for (std::size_t i = 0; i < link->audioPorts.size(); ++i)
        if (jack_connect(link->client, audioIn[i].c_str(), jack_port_name(link->audioPorts[i])) !=
            0) {
            why = "no JACK audio output \"" + audioIn[i] + "\" to record";
            return nullptr;
        }
    // Watched by the names the server gives them: an alias, as the user may name a port by,
    // is not among a port's connections.
    const auto serverName = [&link](const std::string& name) {
        const jack_port_t* const port = jack_port_by_name(link->client, name.c_str());
        return port ? std::string(jack_port_name(port)) : name;
    };
    link->watched.push_back({link->midiPort, midiOut, serverName(midiOut)});
    for (std::size_t i = 0; i < link->audioPorts.size(); ++i)
        link->watched.push_back({link->audioPorts[i], audioIn[i], serverName(audioIn[i])});
    // A connection shows among a port's once the server has taken the new graph, a cycle on.
    for (int i = 0; i < 200 && !link->lostPorts().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait ends after about a second (200 times 5 ms) in any case; a port still not shown by
    // then is named by lostPorts().
    return link;
}

std::vector<std::string> jackLink::lostPorts() const {
    std::vector<std::string> lost;
    for (const connection& c : watched) {
        // Null when the port has no connections, which counts as lost.
        const char** const peers = jack_port_get_connections(c.ours);
        bool there = false;
        for (const char** peer = peers; peer && *peer && !there; ++peer)
            there = c.serverName == *peer;
        jack_free(static_cast<void*>(peers));
        if (!there)
            lost.push_back(c.given);
    }
    return lost;
}

// The client is closed before the ring is freed, because process() reads the ring until then.
// Either may be null when open() gave up early.
jackLink::~jackLink() {
    if (client) {
        jack_deactivate(client);
        jack_client_close(client);
    }
    if (midiRing)
        jack_ringbuffer_free(midiRing);
}

bool jackLink::send(const std::uint8_t* bytes, std::size_t size) {
    // Room for the length and the bytes is checked at once, so that half a message is never
    // queued: a note-on of 3 bytes needs 7.
    if (size == 0 || size > longestMessage ||
        jack_ringbuffer_write_space(midiRing) < sizeof(std::uint32_t) + size)
        return false;
    const auto length = static_cast<std::uint32_t>(size);
    jack_ringbuffer_write(midiRing, reinterpret_cast<const char*>(&length), sizeof length);
    jack_ringbuffer_write(midiRing, reinterpret_cast<const char*>(bytes), size);
    ++queued;
    return true;
}

int jackLink::process(std::uint32_t frames, void* self) {
    auto& link = *static_cast<jackLink*>(self);
    void* const midi = jack_port_get_buffer(link.midiPort, frames);
    // Must be done every cycle before anything is reserved, or old events would stay in the
    // buffer.
    jack_midi_clear_buffer(midi);
    std::uint64_t wrote = 0;
    std::uint32_t length = 0;
    // The length is only peeked at, and the message taken once all of it is there: send() writes
    // in two steps, and this thread may run between them. What is not taken stays whole and in
    // order for the next cycle.
    while (jack_ringbuffer_peek(link.midiRing, reinterpret_cast<char*>(&length), sizeof length) ==
               sizeof length &&
           jack_ringbuffer_read_space(link.midiRing) >= sizeof length + length) {
        // No room in this cycle: the rest go in the next (asked first, as JACK's reserve
        // prints an error where it finds none).
        jack_midi_data_t* const into = jack_midi_max_event_size(midi) >= length
                                           ? jack_midi_event_reserve(midi, 0, length)
                                           : nullptr;
        if (!into)
            break;
        jack_ringbuffer_read_advance(link.midiRing, sizeof length);
        jack_ringbuffer_read(link.midiRing, reinterpret_cast<char*>(into), length);
        ++wrote;
    }
    // The frame is stored before the count goes up, so a reader that sees the new count finds the
    // frame of that cycle or a later one. streamFrames is still the cycle's first frame, where the
    // events (offset 0) go out.
    if (wrote > 0) {
        link.sentFrame.store(link.streamFrames, std::memory_order_release);
        link.sent.fetch_add(wrote, std::memory_order_acq_rel);
    }
    const auto channel = [&link, frames](std::size_t c) {
        // With one input, channel 1 falls back to port 0: min(1, 0). There must be at least one
        // port, or size() - 1 would wrap.
        const std::size_t port = std::min(c, link.audioPorts.size() - 1);
        return static_cast<const float*>(jack_port_get_buffer(link.audioPorts[port], frames));
    };
    link.ring.write(link.streamFrames, channel(0), channel(1), frames);
    // Advanced only after the write, so each block is marked with its first frame: 0, 256, 512 for
    // cycles of 256.
    link.streamFrames += frames;
    return 0;
}

void jackLink::shutdown(void* self) {
    static_cast<jackLink*>(self)->shutDown.store(true);
}

int jackLink::xrun(void* self) {
    static_cast<jackLink*>(self)->xruns.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

} // namespace kelvanorix
