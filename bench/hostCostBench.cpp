// The host's own cost, measured side by side with a bare loop that drives the plugin through the
// same blocks and writes nothing: a note of 1 s key-down, recorded for 2 s in blocks of 64
// frames, then the flush of 1024 blocks of 256 frames, for every note of C2..C7 (61) or C3..C4
// (13); no warm-up and no velocity probes, so that the dump plays what the loop plays.
//
// BareLoop/plugin/notes: the loop. Dump/plugin/notes/jobs/formats: the same notes dumped as a
// bank (formats 0), or as SFZ, Decent Sampler and a bank in one pass (formats 1); jobs 0 in
// this process, else that many workers, started and loading the plugin before the dump as the
// command line's are (the first waited for, the others alongside it). Real time throughout.
// Plugins: 1 amsynth (program 0), 2 Nekobi.
//
// The figures: one worker against the loop; two workers against the loop's time halved; the
// host's cost per recorded frame and fixed, from 13 and 61 notes in this process.

#include "audiofile/wavWriter.h"
#include "bench/bareLoop.h"
#include "bench/benchPlugins.h"
#include "dump/dumpEngine.h"
#include "kernel/machineHost.h"
#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "platform/paths.h"
#include "platform/temporaryFile.h"
#include "vsthost/vstMachine.h"
#include "workers/workerPool.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <vector>

using namespace kelvanorix;

namespace {

constexpr int recordedBlocks = 1379; // 2000 ms in blocks of 64 frames
constexpr int noteOffAfter = 690;    // 1000 ms

dumpSettings benchSettings(const std::string& folder, int notes) {
    dumpSettings s;
    s.startNoteIndex = 0;
    s.startOctaveIndex = notes > 13 ? 2 : 3;
    s.endNoteIndex = 0;
    s.endOctaveIndex = notes > 13 ? 7 : 4;
    s.singleNote = false;
    s.detectNoteEnd = false;
    s.keyDownMs = 1000;
    s.noteTimeMs = 2000;
    s.warmUp = false;
    s.probeVelocity = false;
    s.outDirectory = folder;
    s.outBaseName = "hostCost";
    s.format = outputFormat::soundFont;
    return s;
}

void setCounters(benchmark::State& state, int notes) {
    state.counters["frames"] = static_cast<double>(notes) * recordedBlocks * 64;
}

void BareLoop(benchmark::State& state) {
    setDiagnosticStream(nullptr);
    setupFloatingPoint();
    vstMachine machine; // only to load and open the plugin the same way
    if (!machine.load(bench::pluginPath(static_cast<int>(state.range(0))).c_str())) {
        state.SkipWithError("plugin did not load");
        return;
    }
    const int notes = static_cast<int>(state.range(1));
    bench::bareLoop loop(machine.effect);
    const int first = notes > 13 ? 36 : 48;
    for (auto _ : state)
        loop.play(first, notes, recordedBlocks, noteOffAfter);
    setCounters(state, notes);
}

void Dump(benchmark::State& state) {
    setDiagnosticStream(nullptr);
    setupFloatingPoint();
    const std::string plugin = bench::pluginPath(static_cast<int>(state.range(0)));
    machineHost host{vstMachine::factory()};
    if (!host.loadMachine(0, plugin.c_str())) {
        state.SkipWithError("plugin did not load");
        return;
    }
    const int notes = static_cast<int>(state.range(1));
    const int jobs = static_cast<int>(state.range(2));
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("hostCost-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(folder);
    dumpSettings settings = benchSettings(folder, notes);
    if (state.range(3) != 0) {
        settings.format = outputFormat::sfz;
        settings.alsoFormats = {outputFormat::decentSampler, outputFormat::soundFont};
    }
    if (jobs > 0) {
        settings.workerProgram = siblingProgram("kelvanorix-worker");
        settings.plugin.path = plugin;
        settings.jobs = jobs;
    }
    wavWriter wavOut;
    dumpObserver observer;
    for (auto _ : state) {
        state.PauseTiming();
        spareWorkers spares;
        if (jobs > 0 && !spares.checkLoad(settings, nullptr, {}, jobs - 1).empty())
            state.SkipWithError("the worker did not load the plugin");
        state.ResumeTiming();
        if (dumpEngine(host, wavOut, observer, &spares).run(settings) != dumpResult::written)
            state.SkipWithError("dump failed");
    }
    std::filesystem::remove_all(folder);
    setCounters(state, notes);
}

} // namespace

BENCHMARK(BareLoop)
    ->ArgsProduct({{1, 2}, {13, 61}})
    ->ArgNames({"plugin", "notes"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Dump)
    ->ArgsProduct({{1, 2}, {13, 61}, {0, 1, 2}, {0}})
    ->ArgsProduct({{1}, {61}, {0, 2}, {1}})
    ->ArgNames({"plugin", "notes", "jobs", "formats"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
