#include "live/midiInput.h"

#include <RtMidi.h>

namespace kelvanorix {

struct midiInput::port {
    RtMidiIn input{RtMidi::UNSPECIFIED, "Kelvanorix"};
    noteQueue* keys = nullptr;

    static void received(double, std::vector<unsigned char>* message, void* user) {
        auto* self = static_cast<port*>(user);
        if (message != nullptr)
            take(message->data(), message->size(), *self->keys);
    }
    // Errors are answered where they are thrown; the library's own printing is not wanted.
    static void quiet(RtMidiError::Type, const std::string&, void*) {}

    void listen(noteQueue& into) {
        keys = &into;
        input.setCallback(&port::received, this);
        input.ignoreTypes(true, true, true);
    }
};

midiInput::midiInput() = default;

midiInput::~midiInput() {
    close();
}

std::string midiInput::open(noteQueue& keys) {
    close();
    try {
        auto own = std::make_unique<port>();
        const unsigned count = own->input.getPortCount();
        own->input.openVirtualPort("Kelvanorix");
        own->listen(keys);
        ports.push_back(std::move(own));
        for (unsigned i = 0; i < count; ++i) {
            auto other = std::make_unique<port>();
            other->input.setErrorCallback(&port::quiet);
            other->input.openPort(i, "Kelvanorix");
            other->listen(keys);
            ports.push_back(std::move(other));
        }
        return "MIDI from " + std::to_string(count) + (count == 1 ? " input" : " inputs");
    } catch (const RtMidiError& error) {
        close();
        return "No MIDI input: " + error.getMessage();
    }
}

void midiInput::close() {
    ports.clear();
}

} // namespace kelvanorix
