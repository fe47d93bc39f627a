// A test device: a JACK client that stands for a hardware synth, receiving on MIDI channel 1.
// It answers each note-on of its MIDI input ("midi_in") with a sine at the note's pitch and at half
// the velocity's level, on its audio output ("out"), a set latency after the note came, and lets it
// go a latency after its note-off (over 5 ms); a program change sets the level (program p plays at
// (p + 1) / 128 of it, and at half that in bank 1: bank select MSB 1). Under it lies white noise at
// a set level. Its output stops at full scale, as a converter's does; controller 7 sets its gain
// (64 is twice the level, 16 half), so that it can clip. Controller 118 makes the next N note-ons
// stall the cycle they come in (the server misses that cycle: an xrun), as a busy machine would;
// controller 119 the next N of keys other than middle C (the host's probe note).
// With LOG, every MIDI message it receives is written there, a line of hex bytes each ("C0 05";
// a system exclusive by its first three bytes and "…"), as a MIDI monitor shows them.
// Arguments: NAME LATENCY-MS NOISE-DBFS [LOG]. It runs until it is ended.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>

namespace {

struct pending {
    std::int64_t at = -1; // the stream frame it takes effect at
    int note = 0;
    int velocity = 0; // 0: a note-off
};

// A message as it came: its first bytes and its size.
struct heard {
    std::uint8_t bytes[3] = {};
    std::size_t size = 0;
};

struct device {
    jack_client_t* client = nullptr;
    jack_port_t* midi = nullptr;
    jack_port_t* out = nullptr;
    double rate = 44100.0;
    std::int64_t latency = 0;
    float noise = 0.0f;
    std::int64_t frame = 0;
    std::uint32_t seed = 12345;
    pending queue[64];
    int note = -1;
    double phase = 0.0;
    double amplitude = 0.0;
    double fade = 0.0; // counts down to 0 once let go
    double programLevel = 1.0;
    int bank = 0; // chosen by bank select (MSB), taken at the next program change
    double gain = 1.0;
    int stalls = 0;        // note-ons still to stall their cycle
    int stallsBesides = 0; // of keys other than 60
    // The audio thread fills it, the main thread writes it to the log.
    heard messages[4096];
    std::atomic<std::size_t> messageCount{0};
};

std::atomic<bool> ending{false};

float noiseSample(device& d) {
    d.seed = d.seed * 1664525u + 1013904223u;
    // Uniform over [-1, 1): its mean power is a third of its peak's.
    return d.noise * (static_cast<float>(d.seed >> 8) / 8388608.0f - 1.0f);
}

void take(device& d, const pending& p) {
    if (p.velocity > 0) {
        d.note = p.note;
        d.phase = 0.0;
        d.amplitude = 0.5 * p.velocity / 127.0 * d.programLevel * d.gain;
        d.fade = -1.0; // held
    } else if (p.note == d.note) {
        d.fade = 0.005 * d.rate;
    }
}

int process(jack_nframes_t frames, void* self) {
    auto& d = *static_cast<device*>(self);
    void* const midi = jack_port_get_buffer(d.midi, frames);
    for (std::uint32_t i = 0, n = jack_midi_get_event_count(midi); i < n; ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, midi, i) != 0)
            continue;
        if (const std::size_t n = d.messageCount.load(); n < std::size(d.messages)) {
            heard& h = d.messages[n];
            h.size = e.size;
            std::copy_n(e.buffer, std::min<std::size_t>(e.size, 3), h.bytes);
            d.messageCount.store(n + 1);
        }
        // It receives on MIDI channel 1 alone, as a synth set to it does.
        if (e.size < 2 || (e.buffer[0] < 0xF0 && (e.buffer[0] & 0x0F) != 0))
            continue;
        const int kind = e.buffer[0] & 0xF0;
        if (kind == 0xC0) {
            d.programLevel = (e.buffer[1] + 1) / 128.0 * (d.bank == 1 ? 0.5 : 1.0);
            continue;
        }
        if (kind == 0xB0 && e.size >= 3) {
            if (e.buffer[1] == 0)
                d.bank = e.buffer[2];
            else if (e.buffer[1] == 7)
                d.gain = e.buffer[2] / 32.0;
            else if (e.buffer[1] == 118)
                d.stalls = e.buffer[2];
            else if (e.buffer[1] == 119)
                d.stallsBesides = e.buffer[2];
            continue;
        }
        if ((kind != 0x90 && kind != 0x80) || e.size < 3)
            continue;
        const bool besides = kind == 0x90 && e.buffer[1] != 60 && d.stallsBesides > 0;
        if (besides || (kind == 0x90 && d.stalls > 0)) {
            --(besides ? d.stallsBesides : d.stalls);
            // Four periods and more: the server gives up waiting for this cycle.
            std::this_thread::sleep_for(
                std::chrono::microseconds(static_cast<long long>(4e6 * frames / d.rate) + 20000));
        }
        for (pending& p : d.queue)
            if (p.at < 0) {
                p = {d.frame + e.time + d.latency, e.buffer[1], kind == 0x90 ? e.buffer[2] : 0};
                break;
            }
    }
    auto* const out = static_cast<float*>(jack_port_get_buffer(d.out, frames));
    for (jack_nframes_t i = 0; i < frames; ++i, ++d.frame) {
        for (pending& p : d.queue)
            if (p.at == d.frame) {
                take(d, p);
                p.at = -1;
            }
        double level = 0.0;
        if (d.note >= 0) {
            const double hz = 440.0 * std::pow(2.0, (d.note - 69) / 12.0);
            const double gain = d.fade < 0.0 ? 1.0 : d.fade / (0.005 * d.rate);
            level = d.amplitude * gain * std::sin(d.phase);
            d.phase += 2.0 * std::numbers::pi * hz / d.rate;
            if (d.fade >= 0.0 && (d.fade -= 1.0) <= 0.0)
                d.note = -1;
        }
        out[i] = std::clamp(static_cast<float>(level) + noiseSample(d), -1.0f, 1.0f);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s NAME LATENCY-MS NOISE-DBFS [LOG]\n", argv[0]);
        return 2;
    }
    static device d;
    std::FILE* const log = argc == 5 ? std::fopen(argv[4], "w") : nullptr;
    if (argc == 5 && !log)
        return 1;
    d.client = jack_client_open(argv[1], JackNoStartServer, nullptr);
    if (!d.client) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    d.rate = jack_get_sample_rate(d.client);
    d.latency = std::llround(std::atof(argv[2]) * d.rate / 1000.0);
    // White noise of this mean power in dBFS: uniform noise's power is a third of its peak's.
    d.noise = static_cast<float>(std::pow(10.0, std::atof(argv[3]) / 20.0) * std::sqrt(3.0));
    d.midi = jack_port_register(d.client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    d.out = jack_port_register(d.client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(d.client, process, &d);
    if (!d.midi || !d.out || jack_activate(d.client) != 0)
        return 1;
    std::signal(SIGTERM, [](int) { ending = true; });
    std::signal(SIGINT, [](int) { ending = true; });
    std::printf("ready\n");
    std::fflush(stdout);
    std::size_t logged = 0;
    const auto writeLog = [&logged, log] {
        for (const std::size_t n = d.messageCount.load(); log && logged < n; ++logged) {
            const heard& h = d.messages[logged];
            for (std::size_t b = 0; b < std::min<std::size_t>(h.size, 3); ++b)
                std::fprintf(log, b > 0 ? " %02X" : "%02X", h.bytes[b]);
            std::fprintf(log, h.size > 3 ? " …\n" : "\n");
            std::fflush(log);
        }
    };
    while (!ending) {
        writeLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    jack_deactivate(d.client);
    jack_client_close(d.client);
    writeLog();
    if (log)
        std::fclose(log);
    return 0;
}
