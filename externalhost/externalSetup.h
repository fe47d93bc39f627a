#pragma once

#include <string>
#include <vector>

namespace kelvanorix {

// How an external instrument is reached, as its reference's id carries it.
struct externalSetup {
    // Its audio system: "jack", or "alsa" (an ALSA sequencer port and a capture device).
    std::string audioSystem = "jack";
    std::string midiOut;              // the MIDI input that plays it (JACK's, or ALSA's port)
    std::vector<std::string> audioIn; // one or two JACK outputs, or one ALSA capture device
    int channel = 0;                  // MIDI channel, 0 to 15
    int settleMs = 500;               // after a program change, before the next note
    double preRollMs = 5.0;           // kept before each note's onset
    std::string send;                 // "cc 74 20; pc 3": sent once it is loaded
    std::vector<std::string> sysex;   // files of system exclusive messages, sent first
    int bankMsb = -1;                 // sent before each program change (bank select), if set
    int bankLsb = -1;
    std::string programNames; // a file of the programs' names, one a line
    int rate = 0;             // ALSA's rate; 0: the device's own (JACK's is the server's)

    // The id text of a reference: fields separated by '|'.
    std::string text() const;
    // The setup text names; false, with why for the user, when it names none.
    static bool read(const std::string& text, externalSetup& setup, std::string& why);
};

// text split at each by: "a,,b" is a, an empty part and b; "" is nothing.
std::vector<std::string> splitAt(const std::string& text, char by);

} // namespace kelvanorix
