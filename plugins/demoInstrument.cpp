// Kelvanorix Demo: a small eight-voice synthesizer shipped with the tool, so that a first run
// has something to sample. One oscillator that blends sine, saw and square (brighter the harder
// a note is struck), a linear ADSR envelope and a slight stereo detune. Its output is deterministic
// and exactly silent once every voice has finished its release.

#include "plugins/pluginEntry.h"
#include "vsthost/vstInterface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

using namespace kelvanorix::vst;

namespace {

// These values are the host's parameter numbers and also index parameterInfos and each program's
// values, so a change of order must be made in all of them together. pCount sizes the arrays and
// must stay last.
enum parameterIndex { pWave, pAttack, pDecay, pSustain, pRelease, pDetune, pVolume, pCount };

struct parameterInfo {
    const char* name;
    const char* label;
};

constexpr parameterInfo parameterInfos[pCount] = {
    {"Waveform", ""},  {"Attack", "ms"},   {"Decay", "ms"},  {"Sustain", "%"},
    {"Release", "ms"}, {"Detune", "cent"}, {"Volume", "dB"},
};

struct program {
    const char* name;
    std::array<float, pCount> values; // normalised 0..1
};

constexpr std::array<program, 6> programs = {{
    {"Soft Sine", {0.0f, 0.02f, 0.3f, 0.8f, 0.15f, 0.1f, 0.8f}},
    {"Bright Saw", {0.5f, 0.005f, 0.2f, 0.7f, 0.1f, 0.3f, 0.75f}},
    {"Hollow Square", {1.0f, 0.01f, 0.25f, 0.6f, 0.12f, 0.2f, 0.7f}},
    {"Warm Pad", {0.3f, 0.25f, 0.5f, 0.9f, 0.35f, 0.6f, 0.75f}},
    {"Pluck", {0.6f, 0.002f, 0.12f, 0.0f, 0.05f, 0.15f, 0.85f}},
    {"Organ", {0.85f, 0.005f, 0.05f, 1.0f, 0.03f, 0.0f, 0.7f}},
}};

constexpr int voiceCount = 8;
// How much a full-velocity note adds to the waveform value. The velocity is squared, so half
// velocity adds only 0.6 * 0.25 = 0.15.
constexpr double velocityBrightness = 0.6;
constexpr double maxEnvelopeMs = 4000.0;

// One sounding note. The stage says whether the voice is free (off) and which way its level moves;
// held says whether its key is still down. Assigning voice{} frees it and resets both phases, one
// for each output channel.
struct voice {
    int note = -1;
    bool held = false;
    double phase[2] = {0.0, 0.0};
    double level = 0.0; // envelope
    enum stage { off, attack, decay, sustain, release } stage = off;
    float velocity = 0.0f;
};

// All the state of one plugin instance. The effect the host holds lives inside it, so both have
// the same lifetime. The values start as those of program 0, to agree with currentProgram.
struct synth {
    AEffect effect{};
    float sampleRate = 44100.0f;
    int currentProgram = 0;
    std::array<float, pCount> values = programs[0].values;
    std::array<voice, voiceCount> voices{};
};

synth& of(AEffect* e) {
    return *static_cast<synth*>(e->object);
}

// Squaring gives short times finer control: 0.1 is 41 ms, 0.5 is 1001 ms and 1 is 4001 ms. The
// added millisecond keeps the result above zero, as advanceEnvelope divides by it.
double envelopeMs(float normalised) {
    return 1.0 + normalised * normalised * maxEnvelopeMs;
}

// Maps 0..1 to -30..+6 dB and then to a linear factor: 0.8 is -1.2 dB, about 0.87. At 0 the sound
// is quiet, not silent.
double volumeGain(float normalised) {
    return std::pow(10.0, (normalised * 36.0 - 30.0) / 20.0);
}

void copyText(void* ptr, const char* text, std::size_t size) {
    std::snprintf(static_cast<char*>(ptr), size, "%s", text);
}

// Shows the value in the unit its label names, with the same scaling the sound uses, so a changed
// range must be changed in both places. The text takes at most 8 bytes, terminator included.
void display(const synth& s, int index, char* text) {
    const float v = s.values[static_cast<std::size_t>(index)];
    switch (index) {
    case pWave:
        // The limits lie halfway between the pure shapes at 0, 0.5 and 1, so a blend is shown
        // under the nearest one.
        std::snprintf(text, 8, "%s", v < 0.25f ? "sine" : v < 0.75f ? "saw" : "square");
        break;
    case pSustain:
        std::snprintf(text, 8, "%.0f", v * 100.0f);
        break;
    case pDetune:
        std::snprintf(text, 8, "%.1f", v * 20.0f);
        break;
    case pVolume:
        std::snprintf(text, 8, "%.1f", v * 36.0f - 30.0f);
        break;
    // Attack, decay and release are all times.
    default:
        std::snprintf(text, 8, "%.0f", envelopeMs(v));
    }
}

// Takes the first free voice. When all eight sound, it takes the quietest, the earlier one on a
// tie, and cuts it off. A note struck again while it sounds gets another voice.
void startNote(synth& s, int note, int velocity) {
    voice* chosen = &s.voices[0];
    for (voice& v : s.voices) {
        if (v.stage == voice::off) {
            chosen = &v;
            break;
        }
        if (v.level < chosen->level)
            chosen = &v;
    }
    *chosen = voice{};
    chosen->note = note;
    chosen->held = true;
    chosen->stage = voice::attack;
    chosen->velocity = static_cast<float>(velocity) / 127.0f;
}

void stopNote(synth& s, int note) {
    // Goes through all voices, since the same note may be held by several. Clearing held keeps a
    // second note-off from touching a voice already in release.
    for (voice& v : s.voices)
        if (v.held && v.note == note) {
            v.held = false;
            v.stage = voice::release;
        }
}

void receive(synth& s, const VstEvents* block) {
    for (int i = 0; i < block->numEvents; ++i) {
        const VstEvent* event = block->events[i];
        if (event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        // Drops the channel from the low four bits, so 0x93 is handled as 0x90: every channel
        // plays the same voices.
        const int status = static_cast<unsigned char>(midi->midiData[0]) & 0xF0;
        const int note = midi->midiData[1] & 0x7F;
        const int velocity = midi->midiData[2] & 0x7F;
        // By the MIDI convention, a note-on with velocity 0 is a note-off; it falls through to the
        // next branch. Controllers 120 and 123 both silence every voice at once, without a
        // release.
        if (status == 0x90 && velocity > 0)
            startNote(s, note, velocity);
        else if (status == 0x80 || status == 0x90)
            stopNote(s, note);
        else if (status == 0xB0 && (note == 123 || note == 120))
            for (voice& v : s.voices)
                v = voice{};
    }
}

// Expects phase in 0..1. Wave blends sine into saw up to 0.5 and saw into square above it: 0.25 is
// half sine, half saw. Both formulas give the pure saw at 0.5, so there is no jump between them.
double oscillator(double phase, float wave) {
    const double sine = std::sin(2.0 * std::numbers::pi * phase);
    const double saw = 2.0 * phase - 1.0;
    const double square = phase < 0.5 ? 1.0 : -1.0;
    if (wave < 0.5f)
        return sine + (saw - sine) * (wave * 2.0);
    return saw + (square - saw) * ((wave - 0.5) * 2.0);
}

// One envelope step; answers false once the voice has finished.
bool advanceEnvelope(const synth& s, voice& v) {
    const double perMs = s.sampleRate / 1000.0;
    const double sustainLevel = s.values[pSustain];
    switch (v.stage) {
    case voice::attack:
        v.level += 1.0 / (envelopeMs(s.values[pAttack]) * perMs);
        if (v.level >= 1.0) {
            v.level = 1.0;
            v.stage = voice::decay;
        }
        break;
    case voice::decay:
        // The step is scaled by the distance to fall, so a decay from full level takes the set
        // time whatever the sustain level.
        v.level -= (1.0 - sustainLevel) / (envelopeMs(s.values[pDecay]) * perMs);
        if (v.level <= sustainLevel) {
            v.level = sustainLevel;
            v.stage = voice::sustain;
        }
        break;
    case voice::sustain:
        break;
    case voice::release:
        // The step is that of a fall from full level, so a note released at level 0.5 fades in
        // half the set time.
        v.level -= 1.0 / (envelopeMs(s.values[pRelease]) * perMs);
        break;
    case voice::off:
        return false;
    }
    // This also ends a voice that decays to a sustain of 0, as in "Pluck", while its key is still
    // down; its later note-off then finds nothing to stop.
    if (v.level <= 0.0 && v.stage != voice::attack) {
        v = voice{};
        return false;
    }
    return true;
}

void render(synth& s, float* left, float* right, int frames) {
    std::fill_n(left, frames, 0.0f);
    std::fill_n(right, frames, 0.0f);
    // The quarter leaves room for voices to add up: at 0 dB, four voices at full level and
    // velocity can reach 1.0.
    const double gain = volumeGain(s.values[pVolume]) * 0.25;
    // In octaves, 1200 cents each. The left channel is lowered and the right raised by this much,
    // so 0.1 sets them 2 cents either way, 4 apart.
    const double detune = s.values[pDetune] * 20.0 / 1200.0;
    for (voice& v : s.voices) {
        if (v.stage == voice::off)
            continue;
        const double frequency = 440.0 * std::pow(2.0, (v.note - 69) / 12.0);
        const double steps[2] = {frequency * std::pow(2.0, -detune) / s.sampleRate,
                                 frequency * std::pow(2.0, detune) / s.sampleRate};
        // Harder notes are brighter: the waveform moves toward saw and square with velocity.
        const auto wave = static_cast<float>(
            std::min(1.0, s.values[pWave] + velocityBrightness * v.velocity * v.velocity));
        // The envelope moves before each sample. When it finishes inside the block the loop ends,
        // and the remaining frames keep what the other voices put there, or the zeros from above.
        for (int i = 0; i < frames && advanceEnvelope(s, v); ++i) {
            const double amplitude = v.level * v.velocity * gain;
            left[i] += static_cast<float>(oscillator(v.phase[0], wave) * amplitude);
            right[i] += static_cast<float>(oscillator(v.phase[1], wave) * amplitude);
            for (int c = 0; c < 2; ++c)
                v.phase[c] = std::fmod(v.phase[c] + steps[c], 1.0);
        }
    }
}

VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                     float opt) {
    synth& s = of(e);
    const bool validParameter = index >= 0 && index < pCount;
    const bool validProgram = index >= 0 && index < static_cast<int>(programs.size());
    switch (opcode) {
    case effClose:
        // Frees the effect e as well, which is part of the synth, so nothing may use either after
        // this.
        delete &s;
        return 0;
    case effSetProgram:
        if (value >= 0 && value < static_cast<VstIntPtr>(programs.size())) {
            s.currentProgram = static_cast<int>(value);
            // Replaces all parameter values, including those set by hand. Voices that are sounding
            // go on with the new ones.
            s.values = programs[static_cast<std::size_t>(value)].values;
        }
        return 0;
    case effGetProgram:
        return s.currentProgram;
    case effGetProgramName:
        copyText(ptr, programs[static_cast<std::size_t>(s.currentProgram)].name, 24);
        return 0;
    case effGetProgramNameIndexed:
        if (!validProgram)
            return 0;
        copyText(ptr, programs[static_cast<std::size_t>(index)].name, 24);
        return 1;
    case effGetParamName:
    case effGetParamLabel:
        if (validParameter)
            copyText(ptr,
                     opcode == effGetParamName ? parameterInfos[index].name
                                               : parameterInfos[index].label,
                     9);
        return 0;
    case effGetParamDisplay:
        if (validParameter)
            display(s, index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        // The rate divides the phase steps in render and scales the envelope times, so zero or
        // less falls back to the default.
        s.sampleRate = opt > 0.0f ? opt : 44100.0f;
        return 0;
    case effProcessEvents:
        receive(s, static_cast<const VstEvents*>(ptr));
        return 1;
    case effGetProductString:
        copyText(ptr, "Kelvanorix Demo", 64);
        return 1;
    case effGetVstVersion:
        return 2400;
    default:
        return 0;
    }
}

void processReplacing(AEffect* e, float**, float** outputs, VstInt32 frames) {
    render(of(e), outputs[0], outputs[1], frames);
}

// The accumulating call, for hosts that still use it.
void process(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    // render overwrites what it is given, so the sound is made here first and then added to the
    // outputs. Longer calls go in pieces: 5000 frames as 2048, 2048 and 904.
    std::array<float, 2048> block[2];
    for (int done = 0; done < frames;) {
        const int n = std::min<int>(frames - done, static_cast<int>(block[0].size()));
        render(of(e), block[0].data(), block[1].data(), n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                outputs[c][done + i] += block[c][static_cast<std::size_t>(i)];
        done += n;
    }
    (void)inputs;
}

void setParameter(AEffect* e, VstInt32 index, float value) {
    // Indices outside the range are ignored. The clamp keeps the 0..1 that the time, volume and
    // detune formulas are scaled for.
    if (index >= 0 && index < pCount)
        of(e).values[static_cast<std::size_t>(index)] = std::clamp(value, 0.0f, 1.0f);
}

float getParameter(AEffect* e, VstInt32 index) {
    return index >= 0 && index < pCount ? of(e).values[static_cast<std::size_t>(index)] : 0.0f;
}

} // namespace

AEffect* kelvanorix::createPlugin(audioMasterCallback) {
    // Owned by the host through the returned effect until it sends effClose, which deletes it.
    auto* s = new synth;
    AEffect& e = s->effect;
    e.magic = kEffectMagic;
    e.dispatcher = dispatcher;
    e.process = process;
    e.processReplacing = processReplacing;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = static_cast<VstInt32>(programs.size());
    e.numParams = pCount;
    e.numInputs = 0;
    e.numOutputs = 2;
    e.flags = effFlagsIsSynth | effFlagsCanReplacing;
    // Lets the callbacks, which receive only the AEffect, find their synth through of().
    e.object = s;
    e.uniqueID = 0x4B764465; // 'KvDe'
    e.version = 1;
    return &e;
}
