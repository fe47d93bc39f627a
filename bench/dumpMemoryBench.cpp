// Peak memory of a SoundFont dump of all six programs of the demo instrument, 61 notes each
// (C2..C7, 1000/2000 ms, no detection), against the size of one program's recorded samples
// (61 x 88256 frames x 2 channels x 4 bytes): the recordings wait on disk, so memory should not
// grow with the programs. Runs once in a process of its own, so the high-water mark is the dump's.

#include "audiofile/wavWriter.h"
#include "dump/dumpEngine.h"
#include "kernel/machineHost.h"
#include "platform/diagnostics.h"
#include "vsthost/vstMachine.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sys/resource.h>

using namespace kelvanorix;

namespace {

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void SoundFontDumpMemory(benchmark::State& state) {
    setDiagnosticStream(nullptr);
    machineHost host{vstMachine::factory()};
    const auto demo = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                      "plugins/kelvanorix-demo.so";
    if (!host.loadMachine(0, demo.c_str())) {
        state.SkipWithError("demo did not load");
        return;
    }
    wavWriter wavOut;
    dumpObserver observer;
    dumpSettings s;
    s.startOctaveIndex = 2;
    s.endOctaveIndex = 7;
    s.singleNote = false;
    s.programs = {0, 1, 2, 3, 4, 5};
    s.detectNoteEnd = false;
    s.outDirectory = std::filesystem::temp_directory_path().string();
    s.outBaseName = "bench-memory";
    const double before = peakMegabytes();
    for (auto _ : state)
        dumpEngine(host, wavOut, observer).run(s);
    const double grown = peakMegabytes() - before;
    const double samples = 61.0 * 88256 * 2 * 4 / (1024.0 * 1024.0);
    std::filesystem::remove(s.outDirectory + "/bench-memory.sf2");
    state.counters["peak growth MiB"] = grown;
    state.counters["one program's samples MiB"] = samples;
    state.counters["ratio"] = grown / samples;
}

} // namespace

BENCHMARK(SoundFontDumpMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
