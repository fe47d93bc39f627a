// The check's cost against the dump it checks: a 17-key bank (C3..E4) of three velocity layers,
// 1000 ms key-down, note-end detection, dumped as a SoundFont bank in two workers as the command
// line does (`dump --check`); then the check of that bank, which records the plugin again through
// the dump engine in the same workers, kept for it, and plays the bank in FluidSynth. Each
// iteration times both; the counters are their means and the check's time as a share of the
// dump's. Its argument is the plugin (bench/benchPlugins.h): 0 the demo instrument, 1 amsynth.

#include "audiofile/wavWriter.h"
#include "bench/benchPlugins.h"
#include "check/instrumentCheck.h"
#include "dump/dumpEngine.h"
#include "dump/pluginLoading.h"
#include "kernel/machineHost.h"
#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "platform/paths.h"
#include "platform/temporaryFile.h"
#include "platform/userMessage.h"
#include "record/pluginMachines.h"
#include "workers/workerPool.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <string>

using namespace kelvanorix;
namespace fs = std::filesystem;

namespace {

dumpSettings benchSettings(const std::string& folder) {
    dumpSettings s;
    s.startNoteIndex = 0;
    s.startOctaveIndex = 3;
    s.endNoteIndex = 4;
    s.endOctaveIndex = 4;
    s.singleNote = false;
    s.velocities = {40, 80, 127};
    s.keyDownMs = 1000;
    s.outDirectory = folder;
    s.outBaseName = "checkBench";
    s.format = outputFormat::soundFont;
    s.jobs = 2;
    s.keepWorkers = true;
    return s;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CheckAgainstDump(benchmark::State& state) {
    setDiagnosticStream(nullptr);
    setupFloatingPoint();
    const std::string plugin = bench::pluginPath(static_cast<int>(state.range(0)));
    const temporaryFile marker;
    const std::string folder = marker.path() + ".check";
    fs::create_directories(folder);
    dumpSettings settings = benchSettings(folder);
    machineHost host{pluginMachines()};
    spareWorkers spares;
    workerSetup setup;
    setup.worker = siblingProgram("kelvanorix-worker");
    setup.dumpWorkers = settings.jobs;
    std::string problem;
    setMessageHandler([&](const std::string& text, const std::string&) { problem = text; });
    if (!loadForDumps(host, spares, plugin, setup, settings)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    wavWriter wavOut;
    dumpObserver observer;
    double dumpSeconds = 0.0;
    double checkSeconds = 0.0;
    for (auto _ : state) {
        const auto dumpStart = std::chrono::steady_clock::now();
        if (dumpEngine(host, wavOut, observer, &spares).run(settings) != dumpResult::written) {
            state.SkipWithError(("dump failed: " + problem).c_str());
            break;
        }
        dumpSeconds += secondsSince(dumpStart);
        const auto checkStart = std::chrono::steady_clock::now();
        checkResult result;
        std::string error;
        if (!checkInstruments(host, &spares, settings, {plugin, -1, "", ""}, observer, result,
                              error)) {
            state.SkipWithError(("check failed: " + error).c_str());
            break;
        }
        checkSeconds += secondsSince(checkStart);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["dump s"] = dumpSeconds / runs;
    state.counters["check s"] = checkSeconds / runs;
    state.counters["check / dump"] = dumpSeconds > 0.0 ? checkSeconds / dumpSeconds : 0.0;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

BENCHMARK(CheckAgainstDump)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("amsynth")
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
