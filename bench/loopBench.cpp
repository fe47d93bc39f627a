// What finding a sustain loop costs against what recording the note costs. An amsynth pad
// (program 2834, "Tubular Pad") held 3 s and recorded for 4 s at velocity 127, at a low, a
// middle and a high note: LoopFinding finds and crossfades the loop of one recording;
// Recording is the plugin computing it, with the flush that follows every recording of a bank.

#include "analysis/loopFinder.h"
#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "vsthost/vstMachine.h"

#include <benchmark/benchmark.h>
#include <optional>
#include <vector>

using namespace kelvanorix;

namespace {

constexpr int heldBlocks = 3 * 44100 / 64;
constexpr int recordedBlocks = 4 * 44100 / 64;
constexpr int flushBlocks = 1024;

struct recording {
    std::vector<float> left;
    std::vector<float> right;
};

bool loadPad(vstMachine& machine) {
    setDiagnosticStream(nullptr);
    setupFloatingPoint();
    if (!machine.load("/usr/lib/vst/amsynth_vst.so"))
        return false;
    machine.command(vstMachine::commandSetProgram, 2834);
    return true;
}

recording record(vstMachine& machine, int note) {
    recording r;
    machine.noteOn(0, static_cast<std::int8_t>(note), 127);
    for (int block = 0; block < recordedBlocks; ++block) {
        if (block == heldBlocks)
            machine.noteOff(0);
        machine.work(&machine.signal, 64);
        r.left.insert(r.left.end(), machine.signal.channel[0], machine.signal.channel[0] + 64);
        r.right.insert(r.right.end(), machine.signal.channel[1], machine.signal.channel[1] + 64);
    }
    for (int block = 0; block < flushBlocks; ++block)
        machine.work(&machine.signal, 256);
    return r;
}

void LoopFinding(benchmark::State& state) {
    vstMachine machine;
    if (!loadPad(machine)) {
        state.SkipWithError("amsynth did not load");
        return;
    }
    const int note = static_cast<int>(state.range(0));
    const recording original = record(machine, note);
    recording r = original;
    bool looped = false;
    for (auto _ : state) {
        state.PauseTiming();
        r = original;
        state.ResumeTiming();
        const std::optional<sustainLoop> loop = loopFinder::find(
            r.left.data(), r.right.data(), static_cast<std::int32_t>(r.left.size()),
            heldBlocks * 64, notePeriod(note));
        if (loop) {
            loopFinder::crossfade(r.left.data(), *loop);
            loopFinder::crossfade(r.right.data(), *loop);
        }
        looped = loop.has_value();
        benchmark::DoNotOptimize(r.left.data());
    }
    state.counters["looped"] = looped ? 1 : 0;
}

void Recording(benchmark::State& state) {
    vstMachine machine;
    if (!loadPad(machine)) {
        state.SkipWithError("amsynth did not load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(record(machine, static_cast<int>(state.range(0))).left.data());
}

} // namespace

BENCHMARK(LoopFinding)->Arg(36)->Arg(60)->Arg(84)->ArgName("note")->Unit(benchmark::kMillisecond);
BENCHMARK(Recording)->Arg(36)->Arg(60)->Arg(84)->ArgName("note")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
