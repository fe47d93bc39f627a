/*
 * Answers what a plugin asks of its host, by one switch on the opcode; an opcode not listed gets
 * 0. The constant answers never touch effect, so they also serve a plugin that has none yet. A
 * time request fills the shared record, and a size request goes to the plugin's machine, which
 * takes it only while its editor is open.
 */
#include "vsthost/hostCallback.h"

#include "vsthost/vstMachine.h"

#include <cstring>

namespace kelvanorix {

using namespace vst;

VstTimeInfo hostTimeInfo{};

namespace {

VstIntPtr canDo(const char* text) {
    if (text == nullptr)
        return 0;
    struct answer {
        const char* text;
        VstIntPtr value;
    };
    static constexpr answer answers[] = {
        {"sendVstEvents", 1},    {"sendVstMidiEvent", 1}, {"sendVstTimeInfo", 1},
        {"acceptIOChanges", -1}, {"supplyIdle", -1},      {"asyncProcessing", -1},
        {"sizeWindow", 1},
    };
    // By VST convention 1 means yes, -1 no and 0 don't know, which is also the answer for a text
    // not in the table.
    for (const answer& a : answers)
        if (std::strcmp(text, a.text) == 0)
            return a.value;
    return 0;
}

} // namespace

double hostSampleRate = 44100.0;

namespace {

// Rewrites the one shared record and answers its address. The pointer stays valid after the call,
// but the next request overwrites what it shows.
VstIntPtr currentTime(VstIntPtr value) {
    std::memset(&hostTimeInfo, 0, sizeof hostTimeInfo);
    hostTimeInfo.samplePos = 0.0;
    hostTimeInfo.sampleRate = hostSampleRate;
    hostTimeInfo.flags = (value & kVstTempoValid) ? kVstTempoValid : 0;
    return reinterpret_cast<VstIntPtr>(&hostTimeInfo);
}

VstIntPtr copyText(void* buffer, const char* text) {
    if (buffer != nullptr)
        std::strcpy(static_cast<char*>(buffer), text);
    return 0;
}

// The machine of a plugin that is past its entry function, or none.
vstMachine* machineOf(AEffect* effect) {
    // The magic number is checked before resvd1 is read as a machine pointer.
    if (effect == nullptr || effect->magic != kEffectMagic)
        return nullptr;
    return reinterpret_cast<vstMachine*>(effect->resvd1);
}

VstIntPtr resizeEditor(AEffect* effect, VstInt32 width, VstIntPtr height) {
    vstMachine* const machine = machineOf(effect);
    if (machine == nullptr)
        return 0;
    machine->resizeRequested(width, static_cast<int>(height));
    return 1;
}

} // namespace

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float) {
    switch (opcode) {
    case audioMasterVersion:
        return 3;
    case audioMasterCurrentId:
        return 523619;
    case audioMasterWantMidi:
        return 1;
    case audioMasterGetTime:
        return currentTime(value);
    case audioMasterTempoAt:
        return 125000;
    case audioMasterSizeWindow:
        return resizeEditor(effect, index, value);
    case audioMasterGetVendorString:
        return copyText(ptr, "Steinberg");
    case audioMasterGetProductString:
        return copyText(ptr, "Cubase VST");
    case audioMasterGetVendorVersion:
        return 5000;
    case audioMasterCanDo:
        return canDo(static_cast<const char*>(ptr));
    case audioMasterGetLanguage:
        return kVstLangEnglish;
    default:
        return 0;
    }
}

} // namespace kelvanorix
