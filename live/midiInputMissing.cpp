// The MIDI input of a build without a MIDI library (the Windows worker built on Linux).

#include "live/midiInput.h"

namespace kelvanorix {

struct midiInput::port {};

midiInput::midiInput() = default;

midiInput::~midiInput() = default;

std::string midiInput::open(noteQueue&) {
    return "No MIDI input: this build of Kelvanorix takes none.";
}

void midiInput::close() {}

} // namespace kelvanorix
