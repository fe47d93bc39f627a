// The audio output of a build without an audio library (the Windows worker built on Linux):
// nothing plays, and open says so.

#include "live/audioOutput.h"

namespace kelvanorix {

struct audioOutput::stream {};

audioOutput::audioOutput() = default;

audioOutput::~audioOutput() = default;

std::string audioOutput::open(audioSource&, int) {
    return "No audio output: this build of Kelvanorix plays no live audio.";
}

void audioOutput::close() {}

bool audioOutput::playing() const {
    return false;
}

} // namespace kelvanorix
