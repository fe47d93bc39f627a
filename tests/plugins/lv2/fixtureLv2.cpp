// Tiny LV2 instruments that show the host's behaviour, all in one library of one bundle
// (fixtures.ttl): "sine" plays a sine per note at its level (a control port, 0 to 1) times the
// velocity, and dies away over 20 ms after its note-off; its presets set the level. "monoCrash"
// does the same on one output, and crashes on C4 (note 60). "fixedBlock" needs blocks of one
// length. "oldMap" is "sine" for a host that gives only the deprecated URI map. "sine" keeps its
// state in its level alone, and its state interface saves nothing of its own, unless the
// environment asks it to crash or hang there (fixtureState.h; lilv goes on past a save that
// fails, and copies whatever size it is given, so it knows no failure or huge state).
// "undefined" is "sine" writing NaN in every frame, and "noInstance" one that cannot be
// instantiated.
#include "tests/plugins/fixtureState.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr const char* prefix = "urn:kelvanorix:fixture:";
constexpr const char* uriMapFeature = "http://lv2plug.in/ns/ext/uri-map";

// The deprecated URI map's feature data, laid out as the extension has it.
struct uriMap {
    void* data;
    std::uint32_t (*uriToId)(void* data, const char* map, const char* uri);
};

struct voice {
    int note = -1;
    double phase = 0.0;
    float amplitude = 0.0f;
    float fade = 1.0f; // below 1 once the note is let go
};

struct instrument {
    double rate = 44100.0;
    bool mono = false;
    bool crashesOnC4 = false;
    bool undefined = false;
    LV2_URID midiEvent = 0;
    float* outputs[2] = {};
    const LV2_Atom_Sequence* events = nullptr;
    const float* level = nullptr;
    std::array<voice, 16> voices{};
};

// As a faulty plugin writes; kept from the undefined-behaviour sanitizer, so that its builds see
// the same segmentation fault.
[[gnu::no_sanitize("undefined")]] void writeThroughNull() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
    auto made = std::make_unique<instrument>();
    made->rate = rate;
    const std::string uri = descriptor->URI;
    made->mono = uri.ends_with("monoCrash");
    made->crashesOnC4 = made->mono;
    const bool oldMap = uri.ends_with("oldMap");
    made->undefined = uri.ends_with("undefined");
    if (uri.ends_with("noInstance"))
        return nullptr;
    for (int i = 0; features && features[i]; ++i)
        if (!oldMap && std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
            auto* const map = static_cast<LV2_URID_Map*>(features[i]->data);
            made->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
        } else if (oldMap && std::strcmp(features[i]->URI, uriMapFeature) == 0) {
            auto* const map = static_cast<const uriMap*>(features[i]->data);
            made->midiEvent = map->uriToId(map->data, nullptr, LV2_MIDI__MidiEvent);
        }
    if (!made->midiEvent)
        return nullptr; // the map is required
    return made.release();
}

void connect(LV2_Handle handle, uint32_t port, void* data) {
    auto& self = *static_cast<instrument*>(handle);
    const uint32_t outputs = self.mono ? 1 : 2;
    if (port < outputs)
        self.outputs[port] = static_cast<float*>(data);
    else if (port == outputs)
        self.events = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == outputs + 1)
        self.level = static_cast<const float*>(data);
}

void take(instrument& self, const std::uint8_t* midi) {
    const std::uint8_t kind = midi[0] & 0xF0;
    const int note = midi[1];
    if (kind == 0x90 && midi[2] > 0) {
        if (self.crashesOnC4 && note == 60)
            writeThroughNull();
        for (voice& v : self.voices)
            if (v.note < 0) {
                v = {note, 0.0, *self.level * static_cast<float>(midi[2]) / 127.0f, 1.0f};
                return;
            }
    } else if (kind == 0x80 || kind == 0x90) {
        for (voice& v : self.voices)
            if (v.note == note && v.fade >= 1.0f)
                v.fade = 0.999f;
    }
}

void run(LV2_Handle handle, uint32_t frames) {
    auto& self = *static_cast<instrument*>(handle);
    LV2_ATOM_SEQUENCE_FOREACH(self.events, event)
    if (event->body.type == self.midiEvent)
        take(self, reinterpret_cast<const std::uint8_t*>(event + 1));
    const float fadeStep = static_cast<float>(1.0 / (0.02 * self.rate));
    for (uint32_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (voice& v : self.voices) {
            if (v.note < 0)
                continue;
            const double hz = 440.0 * std::pow(2.0, (v.note - 69) / 12.0);
            sum += v.amplitude * std::min(v.fade, 1.0f) * static_cast<float>(std::sin(v.phase));
            v.phase += 2.0 * M_PI * hz / self.rate;
            if (v.fade < 1.0f && (v.fade -= fadeStep) <= 0.0f)
                v.note = -1;
        }
        for (float* out : self.outputs)
            if (out)
                out[i] = self.undefined ? std::nanf("") : sum;
    }
}

void cleanup(LV2_Handle handle) {
    delete static_cast<instrument*>(handle);
}

LV2_State_Status save(LV2_Handle, LV2_State_Store_Function, LV2_State_Handle, uint32_t,
                      const LV2_Feature* const*) {
    kelvanorix::fixture::failAsStateIsAsked();
    return LV2_STATE_SUCCESS;
}

LV2_State_Status restore(LV2_Handle, LV2_State_Retrieve_Function, LV2_State_Handle, uint32_t,
                         const LV2_Feature* const*) {
    return LV2_STATE_SUCCESS;
}

const void* sineExtension(const char* uri) {
    static const LV2_State_Interface state = {save, restore};
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const LV2_Descriptor descriptors[] = {
    {"urn:kelvanorix:fixture:sine", instantiate, connect, nullptr, run, nullptr, cleanup,
     sineExtension},
    {"urn:kelvanorix:fixture:monoCrash", instantiate, connect, nullptr, run, nullptr, cleanup,
     nullptr},
    {"urn:kelvanorix:fixture:fixedBlock", instantiate, connect, nullptr, run, nullptr, cleanup,
     nullptr},
    {"urn:kelvanorix:fixture:oldMap", instantiate, connect, nullptr, run, nullptr, cleanup,
     nullptr},
    {"urn:kelvanorix:fixture:undefined", instantiate, connect, nullptr, run, nullptr, cleanup,
     nullptr},
    {"urn:kelvanorix:fixture:noInstance", instantiate, connect, nullptr, run, nullptr, cleanup,
     nullptr},
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    (void)prefix;
    return index < std::size(descriptors) ? &descriptors[index] : nullptr;
}
