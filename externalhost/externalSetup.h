#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix {

// A MIDI message as it goes out.
using midiMessage = std::vector<std::uint8_t>;

// How an external instrument is reached, as its reference's id carries it.
struct externalSetup {
    // The largest system exclusive file read: a synth's whole bank fits many times over, and a
    // device or a wrong file is refused before it fills the memory.
    static constexpr std::size_t mostSysexBytes = 1024 * 1024;
    // The longest message an instrumentLink sends.
    static constexpr std::size_t longestMessage = 4096;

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

    bool operator==(const externalSetup&) const = default;

    // The id text of a reference: fields separated by '|', the names in them with '%', '|',
    // ',' and control characters as %XX, so that any name reads back as it was.
    std::string text() const;
    // The setup text names; false, with why for the user, when it names none (or its messages
    // to send are not messages).
    static bool read(const std::string& text, externalSetup& setup, std::string& why);

    // What goes out once it is loaded: the messages of the sysex files, then those of send;
    // false, with why for the user, when a file cannot be read or holds no sysex, or send
    // names something that is not a message.
    bool startingMessages(std::vector<midiMessage>& out, std::string& why) const;
};

// text split at each by: "a,,b" is a, an empty part and b; "" is nothing.
std::vector<std::string> splitAt(const std::string& text, char by);

// The messages of a send text on channel: "cc 74 20; pc 3", each number a whole one of 0 to
// 127; false, with why naming the message, when one is not.
bool sendMessages(const std::string& text, int channel, std::vector<midiMessage>& out,
                  std::string& why);

// The system exclusive messages of a file, each F0 … F7 with no status byte between; false,
// with why naming the file, when it cannot be read, is larger than mostSysexBytes, holds a
// message longer than longestMessage, or holds anything else.
bool sysexMessages(const std::string& file, std::vector<midiMessage>& out, std::string& why);

} // namespace kelvanorix
