#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

// What the JACK server of the environment (JACK_DEFAULT_SERVER) offers an external instrument,
// by full port name: the MIDI inputs it can be played on, and the audio outputs (a sound card's
// capture ports among them) it can be recorded from.
struct jackPorts {
    std::vector<std::string> midiInputs;
    std::vector<std::string> audioOutputs;
};

// The server's ports as they are now; nothing, with why for the user, when no server runs (or
// the build has no JACK).
std::optional<jackPorts> listJackPorts(std::string& why);

} // namespace kelvanorix
