/*
 * Listens to the system's MIDI inputs and to a virtual one, and passes what they send to a shared
 * note queue. open tries the MIDI systems in turn through openAll; every port registers a callback
 * that hands the raw bytes to take. The ports live in one list, and clearing it ends the
 * listening.
 */
#include "live/midiInput.h"

#include <RtMidi.h>

namespace kelvanorix {

// The callback keeps this object's address, so a port must not move; the list holds pointers,
// which leaves ports in place when it grows.
struct midiInput::port {
    explicit port(RtMidi::Api api) : input(api, "Kelvanorix") {}

    RtMidiIn input;
    noteQueue* keys = nullptr;

    static void received(double, std::vector<unsigned char>* message, void* user) {
        auto* self = static_cast<port*>(user);
        if (message != nullptr)
            take(message->data(), message->size(), *self->keys);
    }
    // Errors are answered where they are thrown; the library's own printing is not wanted.
    static void quiet(RtMidiError::Type, const std::string&, void*) {}

    void listen(noteQueue& into) {
        // Set before the callback is registered, since a message may arrive at once on RtMidi's
        // thread and received dereferences it.
        keys = &into;
        input.setCallback(&port::received, this);
        // Leaves out system exclusive, timing and active sensing messages.
        input.ignoreTypes(true, true, true);
    }
};

midiInput::midiInput() = default;

midiInput::~midiInput() {
    close();
}

std::string midiInput::open(noteQueue& keys) {
    close();
    // The ALSA sequencer where the system has one, else JACK's MIDI.
    std::string whyNot;
    for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        try {
            openAll(api, keys);
            // The virtual port is in the list too but is not one of the system's inputs.
            const std::size_t inputs = ports.size() - 1;
            return "MIDI from " + std::to_string(inputs) + (inputs == 1 ? " input" : " inputs");
        } catch (const RtMidiError& error) {
            // openAll may have thrown with some ports already listed; they go before the next
            // system is tried.
            close();
            // The first system's reason is the one reported, even if the second fails as well.
            if (whyNot.empty()) {
                whyNot = error.getMessage();
                while (!whyNot.empty() && whyNot.back() == '.')
                    whyNot.pop_back();
            }
        }
    }
    return "No MIDI input: " + whyNot;
}

void midiInput::openAll(int api, noteQueue& keys) {
    const auto system = static_cast<RtMidi::Api>(api);
    auto own = std::make_unique<port>(system);
    // Counted before the virtual port opens, so that our own port cannot be among those connected
    // to below.
    const unsigned count = own->input.getPortCount();
    own->input.openVirtualPort("Kelvanorix");
    own->listen(keys);
    ports.push_back(std::move(own));
    for (unsigned i = 0; i < count; ++i) {
        auto other = std::make_unique<port>(system);
        // With an error callback set, RtMidi reports errors there instead of throwing, so one
        // input that will not open does not stop the others.
        other->input.setErrorCallback(&port::quiet);
        other->input.openPort(i, "Kelvanorix");
        other->listen(keys);
        ports.push_back(std::move(other));
    }
}

void midiInput::close() {
    ports.clear();
}

} // namespace kelvanorix
