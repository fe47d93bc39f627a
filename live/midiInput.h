#pragma once

#include "live/noteQueue.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// MIDI keyboards playing into a note queue: every MIDI input the system has when it opens, on
// every channel, and an input of its own named "Kelvanorix" that other programs can connect
// to. A system without MIDI is an ordinary state: open says so, and nothing plays.
class midiInput {
public:
    midiInput();
    ~midiInput();
    midiInput(const midiInput&) = delete;
    midiInput& operator=(const midiInput&) = delete;

    // Starts listening into keys (which must outlive the input, or its close). What the user
    // reads: "MIDI from 2 inputs", or "No MIDI input: …".
    std::string open(noteQueue& keys);
    void close();

    // Takes one MIDI message: note-on and note-off go into keys, the rest is left.
    static void take(const unsigned char* bytes, std::size_t size, noteQueue& keys) {
        if (size < 3)
            return;
        const unsigned kind = bytes[0] & 0xF0u;
        if (kind == 0x90)
            keys.push(bytes[1] & 0x7F, bytes[2] & 0x7F);
        else if (kind == 0x80)
            keys.push(bytes[1] & 0x7F, 0);
    }

private:
    struct port;
    // Every input of the MIDI system api (an RtMidi::Api), and one of our own; throws what the
    // system says when it has none.
    void openAll(int api, noteQueue& keys);
    std::vector<std::unique_ptr<port>> ports;
};

} // namespace kelvanorix
