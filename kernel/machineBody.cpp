/*
 * Supplies the behaviour a machine has where it overrides nothing. Most operations here only
 * answer that they are not supported; the parameter calls and the audio path do real work. work
 * silences the machine's block, pulls in its sources through mixInputs, which may call work on
 * them in turn, and then measures the peaks. The worked flag tells mixInputs whether a source
 * still has to be computed, and resetWorked lowers it for the next cycle.
 */
#include "kernel/machineBody.h"

#include "kernel/sampleRoutines.h"
#include "platform/assertion.h"

#include <algorithm>
#include <cstring>

namespace kelvanorix {

bool machineBody::load(const char*) {
    return false;
}

void machineBody::checkParameterIndex(int index) const {
    KELVANORIX_ASSERT(!params.empty() && index >= 0 && index < nParams, "params && index<nParams",
                      "machine");
}

parameter* machineBody::getParameterInfo(int index) {
    // getParameter and setParameter come through here as well, so this one check guards all three.
    checkParameterIndex(index);
    return &params[static_cast<std::size_t>(index)];
}

float machineBody::getParameter(int index) {
    return getParameterInfo(index)->value;
}

bool machineBody::setParameter(int index, float value) {
    // The value is stored as given, not limited to the parameter's minimum and maximum.
    getParameterInfo(index)->value = value;
    return true;
}

bool machineBody::getParameterDisplay(int, char* text) {
    KELVANORIX_ASSERT(text != nullptr, "text", "machine");
    std::strcpy(text, "none");
    return true;
}

bool machineBody::noteOn(int, std::int8_t, int) {
    return true;
}

bool machineBody::noteOff(int) {
    return true;
}

bool machineBody::noteOffNote(int, int) {
    return true;
}

bool machineBody::command(int, int) {
    return false;
}

bool machineBody::setInputMix(int sourceSlot, float gain, float pan) {
    for (int k = 0; k < nInputs; ++k) {
        connection& record = inputs[static_cast<std::size_t>(k)];
        if (record.machine && record.machine->slotIndex == sourceSlot) {
            record.gain = gain;
            record.pan = pan;
        }
    }
    return false;
}

void machineBody::mixInputs(int nSamples) {
    for (int k = 0; k < nInputs; ++k) {
        const connection& record = inputs[static_cast<std::size_t>(k)];
        machineBody* const source = record.machine;
        if (!source || source->muted || source == this)
            continue;
        // A source whose flag is already up is not computed again; its block is mixed as it
        // stands.
        if (!source->worked)
            source->work(&source->signal, nSamples);
        // Pan only ever lowers one side: at 0 both factors are 1, while pan 0.5 with gain 0.8
        // gives 0.8 on channel 0 and 0.5 * 0.8 = 0.4 on channel 1.
        const float g0 = std::min(1.0f + record.pan, 1.0f);
        const float g1 = std::min(2.0f - (1.0f + record.pan), 1.0f);
        const float gains[2] = {g0 * record.gain, g1 * record.gain};
        for (int c = 0; c < 2; ++c) {
            mixSamples(signal.channel[c], source->signal.channel[c], gains[c], nSamples);
            // Limiting after each source makes their order matter: 0.9, 0.9 and -0.5 end at 0.999
            // - 0.5 = 0.499, where one limit at the end would give 0.999.
            clampSamples(signal.channel[c], nSamples);
        }
    }
}

int machineBody::work(machineSignal* input, int nSamples) {
    KELVANORIX_ASSERT(input != nullptr, "input", "machine");
    // mixInputs adds to what is there, so the last block must be wiped first; without inputs the
    // result is silence.
    for (float* channel : signal.channel)
        fillSamples(channel, 0.0f, nSamples);
    if (nInputs > 0)
        mixInputs(nSamples);
    for (int c = 0; c < 2; ++c)
        peak[c] = peakLevel(signal.channel[c], nSamples);
    return nSamples;
}

bool machineBody::resetWorked() {
    worked = false;
    return true;
}

bool machineBody::loadState(std::FILE*) {
    return false;
}

bool machineBody::readSound(bool, soundState&) {
    return false;
}

// An empty answer would mean that the sound was taken, so the refusal has to carry a text.
std::string machineBody::applySound(const soundState&) {
    return "This machine keeps no sound.";
}

bool machineBody::saveState(std::FILE*) {
    return false;
}

bool machineBody::setProgram(int) {
    return false;
}

bool machineBody::setSampleRate(int) {
    return false;
}

bool machineBody::hasEditor() const {
    return false;
}

std::string machineBody::openEditor(void*, int&, int&) {
    return "This plugin has no editor of its own.";
}

void machineBody::idleEditor() {}

void machineBody::closeEditor() {}

} // namespace kelvanorix
