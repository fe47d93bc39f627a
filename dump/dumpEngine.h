#pragma once

#include "record/dumpObserver.h"
#include "record/dumpPlan.h"
#include "record/dumpResult.h"
#include "record/dumpSettings.h"

#include <string>

namespace kelvanorix {

class dumpContext;
class machineBody;
class machineHost;
class spareWorkers;
class wavWriter;

// Plays the notes of a range through the machine in slot 0 of a host, or through the same
// plugin in worker processes when the settings name a worker program (workerPool), and writes
// them as one SoundFont bank (soundFontOutput) or as WAV files (wavOutput). It knows nothing of
// windows: messages, progress and the stop request go through the observer.
//
// Every file is written under a temporary name in the output folder and takes its own name
// only once complete, so a failure, a stop or an exception thrown by the plugin never leaves a
// half-written file under a final name, nor touches an existing file of that name.
//
// Threads: run is called on the one thread that calls the plugin (the window's, or the command
// line's main thread); the observer is called back on it. The engine owns nothing: the host,
// the writer and the observer are the caller's and must outlive the run.
// The plan a dump of settings follows on machine, its programs named as the machine names them.
dumpPlan planOf(const dumpSettings& settings, const machineBody& machine);

class dumpEngine {
public:
    // spares: workers that have loaded the plugin already (see spareWorkers), which a dump in
    // workers takes before it starts any.
    dumpEngine(machineHost& host, wavWriter& wavOut, dumpObserver& observer,
               spareWorkers* spares = nullptr);

    // Never throws: an exception from the plugin ends the dump as a failed one, with its text.
    dumpResult run(const dumpSettings& settings);

private:
    static constexpr int defaultRate = 44100;

    dumpResult runOutput(dumpContext& dump, machineBody& machine);
    static void useRate(machineBody& machine, const dumpSettings& settings, int rate);
    // The notes cut at the maximum length, and those that clipped, in one message each.
    void report(const dumpContext& dump);

    machineHost& host;
    wavWriter& wavOut;
    dumpObserver& observer;
    spareWorkers* spares;
};

} // namespace kelvanorix
