// The dump engine against the limit set by the plugin itself: a bare loop that only calls the
// plugin for the same blocks (the recorded blocks of 64 frames and the flushes of 256) and
// writes nothing. 13 notes, C3..C4, key-down 1000 ms, note 2000 ms, no note-end detection.
// DumpEngine's second argument ends the flush in silence (--gap silent) instead of after the
// full 1024 blocks; its third is amsynth's program: 0 releases slowly (about 2.3 s to fall to
// -96 dBFS), 3583 at once.

#include "audiofile/wavWriter.h"
#include "bench/bareLoop.h"
#include "bench/benchPlugins.h"
#include "dump/dumpEngine.h"
#include "kernel/machineHost.h"
#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "vsthost/hostCallback.h"
#include "vsthost/vstMachine.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <vector>

using namespace kelvanorix;

namespace {

constexpr int notes = 13;
constexpr int recordedBlocks = 1379; // 88256 frames
constexpr int noteOffAfter = 690;

using bench::pluginPath;

dumpSettings benchSettings(const std::string& folder) {
    dumpSettings s;
    s.startNoteIndex = 0;
    s.startOctaveIndex = 3;
    s.endNoteIndex = 0;
    s.endOctaveIndex = 4;
    s.singleNote = false;
    s.detectNoteEnd = false;
    s.outDirectory = folder;
    s.outBaseName = "bench";
    s.format = outputFormat::soundFont;
    return s;
}

void DumpEngine(benchmark::State& state) {
    setDiagnosticStream(nullptr);
    setupFloatingPoint();
    machineHost host{vstMachine::factory()};
    if (!host.loadMachine(0, pluginPath(static_cast<int>(state.range(0))).c_str())) {
        state.SkipWithError("plugin did not load");
        return;
    }
    wavWriter wavOut;
    dumpObserver observer;
    const std::string folder = std::filesystem::temp_directory_path().string();
    dumpSettings settings = benchSettings(folder);
    settings.silentGap = state.range(1) != 0;
    host.machineAt(0)->command(vstMachine::commandSetProgram, static_cast<int>(state.range(2)));
    for (auto _ : state)
        if (dumpEngine(host, wavOut, observer).run(settings) != dumpResult::written)
            state.SkipWithError("dump failed");
    std::filesystem::remove(folder + "/bench.sf2");
    state.counters["ns per recorded frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * notes * recordedBlocks * 64,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same calls into the plugin, straight through its interface, nothing kept.
void BareLoop(benchmark::State& state) {
    setDiagnosticStream(nullptr);
    setupFloatingPoint();
    vstMachine machine; // only to load and open the plugin the same way
    if (!machine.load(pluginPath(static_cast<int>(state.range(0))).c_str())) {
        state.SkipWithError("plugin did not load");
        return;
    }
    bench::bareLoop loop(machine.effect);
    for (auto _ : state)
        loop.play(48, notes, recordedBlocks, noteOffAfter);
}

} // namespace

BENCHMARK(DumpEngine)
    ->ArgsProduct({{0, 1}, {0, 1}, {0}})
    ->Args({1, 0, 3583})
    ->Args({1, 1, 3583})
    ->ArgNames({"amsynth", "silentGap", "program"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BareLoop)->Arg(0)->Arg(1)->ArgName("amsynth")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
