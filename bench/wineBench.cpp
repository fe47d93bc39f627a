// Windows plugins under Wine against the same plugin built for Linux: the demo instrument, 13
// notes C3..C4, key-down 1000 ms, note 2000 ms, no note-end detection, as a bank. WineDump's
// argument says where it records: 0 in this process, 1 in a Linux worker, 2 in the Windows worker
// under Wine (the demo DLL). Each dump starts with a worker that has loaded the plugin, made
// outside the time measured, as after a front end has checked the load; Wine has started.
// WineStart is what Wine costs before the first recording: starting the Windows worker and
// loading the DLL, 0 with Wine running already, 1 with a new prefix to make (the one-off start
// on a machine that never ran Wine). Real time throughout: the work is done in other processes.
// The Windows build is KELVANORIX_WINDOWS_BUILD, or build-mingw-x86_64 beside the build folder.

#include "audiofile/wavWriter.h"
#include "bench/benchPlugins.h"
#include "dump/dumpEngine.h"
#include "dump/pluginLoading.h"
#include "kernel/machineHost.h"
#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "platform/paths.h"
#include "platform/temporaryFile.h"
#include "platform/userMessage.h"
#include "vsthost/vstMachine.h"
#include "workers/workerPool.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kelvanorix;
namespace fs = std::filesystem;

namespace {

std::string demoDll() {
    const char* named = std::getenv("KELVANORIX_WINDOWS_BUILD");
    const fs::path build = named ? fs::path(named)
                                 : fs::canonical("/proc/self/exe").parent_path().parent_path() /
                                       "../build-mingw-x86_64";
    return (build / "plugins/kelvanorix-demo.dll").lexically_normal().string();
}

dumpSettings benchSettings() {
    dumpSettings s;
    s.startNoteIndex = 0;
    s.startOctaveIndex = 3;
    s.endNoteIndex = 0;
    s.endOctaveIndex = 4;
    s.singleNote = false;
    s.detectNoteEnd = false;
    s.outDirectory = fs::temp_directory_path().string();
    s.outBaseName = "wineBench";
    return s;
}

// Loads the plugin as a front end does, the worker it loads in kept in spares; false after
// telling the benchmark why not.
bool load(benchmark::State& state, machineHost& host, spareWorkers& spares,
          const std::string& plugin, bool inWorker, dumpSettings& settings) {
    workerSetup setup;
    if (inWorker)
        setup.worker = siblingProgram("kelvanorix-worker");
    std::string problem;
    setMessageHandler([&](const std::string& text, const std::string&) { problem = text; });
    if (loadForDumps(host, spares, plugin, setup, settings))
        return true;
    state.SkipWithError(problem.c_str());
    return false;
}

void WineDump(benchmark::State& state) {
    setDiagnosticStream(nullptr);
    setupFloatingPoint();
    const int where = static_cast<int>(state.range(0));
    const std::string plugin = where == 2 ? demoDll() : bench::pluginPath(0);
    machineHost host{vstMachine::factory()};
    dumpSettings settings = benchSettings();
    spareWorkers spares;
    if (!load(state, host, spares, plugin, where > 0, settings))
        return;
    wavWriter wavOut;
    dumpObserver observer;
    bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (where > 0 && !first && !spares.checkLoad(settings).empty())
            state.SkipWithError("the worker did not load the plugin");
        first = false;
        state.ResumeTiming();
        if (dumpEngine(host, wavOut, observer, &spares).run(settings) != dumpResult::written)
            state.SkipWithError("dump failed");
    }
    fs::remove(settings.outDirectory + "/wineBench.sf2");
}

void WineStart(benchmark::State& state) {
    setDiagnosticStream(nullptr);
    const bool freshPrefix = state.range(0) != 0;
    const temporaryFile marker;
    const fs::path prefixes = fs::path(marker.path()).string() + ".prefixes";
    fs::create_directories(prefixes); // Wine makes the prefix, not the folders above it
    const char* const named = std::getenv("WINEPREFIX");
    const std::string usual = named ? named : "";
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (freshPrefix)
            setenv("WINEPREFIX", (prefixes / std::to_string(made++)).c_str(), 1);
        machineHost host{vstMachine::factory()};
        dumpSettings settings = benchSettings();
        spareWorkers spares;
        state.ResumeTiming();
        if (!load(state, host, spares, demoDll(), true, settings))
            break;
    }
    if (usual.empty())
        unsetenv("WINEPREFIX");
    else
        setenv("WINEPREFIX", usual.c_str(), 1);
    std::error_code error;
    fs::remove_all(prefixes, error);
}

} // namespace

BENCHMARK(WineDump)->DenseRange(0, 2)->ArgName("where")->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(WineStart)->Arg(0)->ArgName("freshPrefix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WineStart)
    ->Arg(1)
    ->ArgName("freshPrefix")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
