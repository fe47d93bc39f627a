#include "vsthost/hostCallback.h"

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
    };
    for (const answer& a : answers)
        if (std::strcmp(text, a.text) == 0)
            return a.value;
    return 0;
}

} // namespace

double hostSampleRate = 44100.0;

namespace {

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

} // namespace

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr, float) {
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
