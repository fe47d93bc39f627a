// Dumps through worker processes against the same dump in this process: 13 notes of amsynth,
// C3..C4, key-down 1000 ms, note 2000 ms, no note-end detection, as a bank; and 61 notes, C2..C7,
// where the workers' start weighs less. WorkerDump's first argument is the number of workers, 0
// for this process; its second the notes; its third whether the dump starts with a spare
// worker that has loaded the plugin already, as it does when a front end has checked the load.
// WorkerFirstNote is what one note costs when it needs a worker of its own (start, load, program,
// the note) against the same note in this process with the plugin already loaded. Real time
// throughout: the work is done in other processes.

#include "audiofile/wavWriter.h"
#include "bench/benchPlugins.h"
#include "dump/dumpEngine.h"
#include "kernel/machineHost.h"
#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "platform/paths.h"
#include "vsthost/vstMachine.h"
#include "workers/workerPool.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>

using namespace kelvanorix;

namespace {

using bench::pluginPath;

dumpSettings benchSettings(const std::string& plugin, int jobs, bool range, int notes = 13) {
    dumpSettings s;
    s.startNoteIndex = 0;
    s.startOctaveIndex = notes > 13 ? 2 : 3;
    s.endNoteIndex = 0;
    s.endOctaveIndex = notes > 13 ? 7 : 4;
    s.singleNote = !range;
    s.detectNoteEnd = false;
    s.outDirectory = std::filesystem::temp_directory_path().string();
    s.outBaseName = "workerBench";
    s.format = outputFormat::soundFont;
    if (jobs > 0) {
        s.workerProgram = siblingProgram("kelvanorix-worker");
        s.plugin.path = plugin;
        s.jobs = jobs;
    }
    return s;
}

// spare: each dump starts with a worker that has loaded the plugin, as a front end's dump
// does after checking the load; it is made outside the time measured.
void dumpRepeatedly(benchmark::State& state, const std::string& plugin,
                    const dumpSettings& settings, bool spare = false) {
    setDiagnosticStream(nullptr);
    setupFloatingPoint();
    machineHost host{vstMachine::factory()};
    if (!host.loadMachine(0, plugin.c_str())) {
        state.SkipWithError("plugin did not load");
        return;
    }
    wavWriter wavOut;
    dumpObserver observer;
    for (auto _ : state) {
        state.PauseTiming();
        spareWorkers spares;
        if (spare && !spares.checkLoad(settings).empty())
            state.SkipWithError("the worker did not load the plugin");
        state.ResumeTiming();
        if (dumpEngine(host, wavOut, observer, &spares).run(settings) != dumpResult::written)
            state.SkipWithError("dump failed");
    }
    std::filesystem::remove(settings.outDirectory + "/workerBench.sf2");
}

void WorkerDump(benchmark::State& state) {
    const std::string plugin = pluginPath(1);
    dumpRepeatedly(state, plugin,
                   benchSettings(plugin, static_cast<int>(state.range(0)), true,
                                 static_cast<int>(state.range(1))),
                   state.range(2) != 0);
}

void WorkerFirstNote(benchmark::State& state) {
    const std::string plugin = pluginPath(static_cast<int>(state.range(0)));
    dumpRepeatedly(state, plugin, benchSettings(plugin, state.range(1) != 0 ? 1 : 0, false));
}

} // namespace

BENCHMARK(WorkerDump)
    ->ArgsProduct({{0}, {13, 61}, {0}})
    ->ArgsProduct({{1, 2}, {13, 61}, {0, 1}})
    ->ArgNames({"jobs", "notes", "spare"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerFirstNote)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"amsynth", "inWorker"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
