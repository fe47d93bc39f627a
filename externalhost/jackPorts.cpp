/*
 * Lists what a running JACK server offers, through a client opened for this one call and closed
 * again before the names are returned.
 */
#include "externalhost/jackPorts.h"

#include <jack/jack.h>

namespace kelvanorix {

namespace {

std::vector<std::string> portsOf(jack_client_t* client, const char* type, unsigned long flags) {
    std::vector<std::string> names;
    // Null when no port matches, which gives an empty list; the names are copied before the array
    // is freed.
    const char** const found = jack_get_ports(client, nullptr, type, flags);
    for (const char** name = found; name && *name; ++name)
        names.emplace_back(*name);
    jack_free(static_cast<void*>(found));
    return names;
}

} // namespace

std::optional<jackPorts> listJackPorts(std::string& why) {
    jack_client_t* const client = jack_client_open("kelvanorix-ports", JackNoStartServer, nullptr);
    if (!client) {
        why = "no JACK server is running (start one, or name it in JACK_DEFAULT_SERVER)";
        return std::nullopt;
    }
    // Directions are the ports' own: an instrument takes MIDI at an input and gives audio at an
    // output.
    jackPorts ports{portsOf(client, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput),
                    portsOf(client, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)};
    jack_client_close(client);
    return ports;
}

} // namespace kelvanorix
