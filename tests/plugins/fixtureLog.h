#pragma once

// What a fixture plugin saw, kept in the plugin library where a test reads it through the
// exported function fixtureLog().

#include "vsthost/vstInterface.h"

#include <string>
#include <vector>

namespace kelvanorix::fixture {

struct dispatchCall {
    vst::VstInt32 opcode = 0;
    vst::VstInt32 index = 0;
    vst::VstIntPtr value = 0;
    float opt = 0.0f;
    std::string text; // what the plugin wrote into the pointer argument, where it wrote one
};

struct deliveredEvent {
    vst::VstMidiEvent event{};
    long long frame = 0; // frames processed before the delivery
    int blockEvents = 0; // numEvents of the block it came in
};

struct parameterCall {
    vst::VstInt32 index = 0;
    float value = 0.0f;
};

struct log {
    std::vector<dispatchCall> calls;
    std::vector<deliveredEvent> events;
    std::vector<parameterCall> parameterSets;
    int parameterGets = 0;
    int audioCalls = 0;
    long long framesProcessed = 0;
    int instances = 0; // effects made by the entry and not yet closed

    void clear() { *this = log{}; }
};

using logAccess = log* (*)();

} // namespace kelvanorix::fixture
