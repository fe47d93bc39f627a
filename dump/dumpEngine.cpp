#include "dump/dumpEngine.h"

#include "dump/dumpContext.h"
#include "dump/dumpPlan.h"
#include "dump/soundFontOutput.h"
#include "dump/wavOutput.h"
#include "kernel/machineHost.h"
#include "vsthost/vstMachine.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace kelvanorix {

dumpEngine::dumpEngine(machineHost& host, wavWriter& wavOut, dumpObserver& observer,
                       spareWorkers* spares)
    : host(host), wavOut(wavOut), observer(observer), spares(spares) {}

dumpResult dumpEngine::run(const dumpSettings& settings) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine) {
        observer.message("VSTi not loaded!");
        return dumpResult::noPlugin;
    }
    const bool reversed = settings.startNote() > settings.endNote();
    if (reversed)
        observer.message("Incorrect notes!");
    // After that warning a range dump writes nothing, rather than an empty bank over a file.
    if (settings.outBaseName.empty() || (reversed && !settings.singleNote))
        return dumpResult::nothingToWrite;
    if (const std::string problem = baseNameProblem(settings.outBaseName); !problem.empty()) {
        observer.message(problem);
        return dumpResult::failed;
    }
    std::vector<std::string> programNames;
    for (const int number : settings.programs)
        programNames.push_back(number >= 0 && number < machine->nPrograms
                                   ? machine->programNames[static_cast<std::size_t>(number)].data()
                                   : "");
    const dumpPlan plan(settings, programNames);
    dumpContext dump(settings, plan, host, *machine, observer, spares);
    if (!dump.startWorkers())
        return dump.stoppedEarly() ? dumpResult::stopped : dumpResult::failed;
    // Plugins are other people's code: whatever they throw ends this dump, not the program.
    std::string error;
    try {
        const dumpResult result = runOutput(dump, *machine);
        useRate(*machine, settings, defaultRate);
        return result;
    } catch (const std::exception& thrown) {
        error = thrown.what();
    } catch (...) {
        error = "an exception of unknown type";
    }
    const std::string& recording = dump.inProgress();
    observer.message("The dump failed" +
                     (recording.empty() ? "" : " while recording " + recording) + ": " + error);
    try {
        useRate(*machine, settings, defaultRate);
    } catch (...) {
        // The plugin has failed once already; the dump is reported failed either way.
    }
    return dumpResult::failed;
}

// Another rate is the plugin's for one dump only: the next starts where the window does.
void dumpEngine::useRate(machineBody& machine, const dumpSettings& settings, int rate) {
    if (settings.sampleRate != defaultRate)
        machine.command(vstMachine::commandSetSampleRate, rate);
}

dumpResult dumpEngine::runOutput(dumpContext& dump, machineBody& machine) {
    useRate(machine, dump.settings, dump.settings.sampleRate);
    const dumpResult result = dump.settings.format == outputFormat::soundFont
                                  ? soundFontOutput(dump).write()
                                  : wavOutput(dump, wavOut).write();
    report(dump);
    return result;
}

namespace {

std::string listed(const std::vector<std::string>& recordings) {
    std::string names;
    for (const std::string& recording : recordings)
        names += (names.empty() ? "" : ", ") + recording;
    return names;
}

} // namespace

void dumpEngine::report(const dumpContext& dump) {
    if (!dump.cutRecordings().empty()) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", dump.settings.maxNoteMs / 1000.0);
        observer.message("These notes did not fall silent within " + std::string(seconds) +
                         " s and were cut there: " + listed(dump.cutRecordings()) + ".");
    }
    if (!dump.clippedRecordings().empty())
        observer.message("These notes clipped: " + listed(dump.clippedRecordings()) + ".");
    if (!dump.cutTails().empty())
        observer.message("These notes ended while their tails still sounded less than 60 dB "
                         "below their peak: " +
                         listed(dump.cutTails()) +
                         ". An end threshold of -60 dB relative to each note keeps the tails.");
    if (!dump.unloopedRecordings().empty())
        observer.message("These notes have no steady sustain to loop and play once: " +
                         listed(dump.unloopedRecordings()) + ".");
    if (!dump.offsetRecordings().empty())
        observer.message("These notes carry a DC offset: " + listed(dump.offsetRecordings()) +
                         ". Removing DC takes it away.");
    const std::vector<std::string> skipped = dump.skippedRecordings();
    if (!skipped.empty())
        observer.message(dump.failure() + "; these notes were skipped: " + listed(skipped) + ".");
    const auto count = [](const std::vector<std::string>& list) {
        return static_cast<int>(list.size());
    };
    observer.ended({count(dump.clippedRecordings()), count(dump.cutRecordings()),
                    count(dump.cutTails()), count(dump.unloopedRecordings()),
                    count(dump.offsetRecordings()), count(skipped),
                    20.0 * std::log10(dump.gain(0.0f, dump.loudestPeak()))});
}

} // namespace kelvanorix
