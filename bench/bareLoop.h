#pragma once

// The limit a dump is measured against: the plugin driven straight through its interface for
// the blocks a dump without note-end detection plays, and nothing kept.

#include "vsthost/vstInterface.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace kelvanorix::bench {

class bareLoop {
public:
    explicit bareLoop(vst::AEffect* effect) : effect(effect) {
        event.type = vst::kVstMidiType;
        event.byteSize = 24;
        block.events[0] = reinterpret_cast<vst::VstEvent*>(&event);
    }
    bareLoop(const bareLoop&) = delete; // its pointers are into itself
    bareLoop& operator=(const bareLoop&) = delete;

    // notes notes from first up, each held for noteOffAfter blocks of 64 frames and recorded for
    // recordedBlocks, then flushed for 1024 blocks of 256 frames.
    void play(int first, int notes, int recordedBlocks, int noteOffAfter) {
        for (int note = first; note < first + notes; ++note) {
            send(0x90, note, 127);
            for (int b = 1; b <= recordedBlocks; ++b) {
                if (b == noteOffAfter + 1)
                    send(0x80, note, 0x40);
                effect->processReplacing(effect, inputs, outputs, 64);
                benchmark::DoNotOptimize(outputs[0][0]);
            }
            for (int b = 0; b < 1024; ++b)
                effect->processReplacing(effect, inputs, outputs, 256);
        }
    }

private:
    void send(int status, int note, int velocity) {
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(note);
        event.midiData[2] = static_cast<char>(velocity);
        effect->dispatcher(effect, vst::effProcessEvents, 0, 0, &block, 0.0f);
    }

    vst::AEffect* effect;
    std::vector<float> buffers = std::vector<float>(4 * 256, 0.0f);
    float* inputs[2] = {buffers.data(), buffers.data() + 256};
    float* outputs[2] = {buffers.data() + 512, buffers.data() + 768};
    vst::VstMidiEvent event{};
    struct {
        vst::VstInt32 numEvents = 1;
        vst::VstIntPtr reserved = 0;
        vst::VstEvent* events[2] = {};
    } block;
};

} // namespace kelvanorix::bench
