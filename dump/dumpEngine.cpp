#include "dump/dumpEngine.h"

#include "dump/dumpContext.h"
#include "dump/dumpPlan.h"
#include "dump/soundFontOutput.h"
#include "dump/wavOutput.h"
#include "kernel/machineHost.h"

#include <cstdio>
#include <exception>

namespace kelvanorix {

dumpEngine::dumpEngine(machineHost& host, wavWriter& wavOut, dumpObserver& observer)
    : host(host), wavOut(wavOut), observer(observer) {}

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
    dumpContext dump(settings, plan, host, *machine, observer);
    // Plugins are other people's code: whatever they throw ends this dump, not the program.
    std::string error;
    try {
        return runOutput(dump);
    } catch (const std::exception& thrown) {
        error = thrown.what();
    } catch (...) {
        error = "an exception of unknown type";
    }
    const std::string& recording = dump.inProgress();
    observer.message("The dump failed" +
                     (recording.empty() ? "" : " while recording " + recording) + ": " + error);
    return dumpResult::failed;
}

dumpResult dumpEngine::runOutput(dumpContext& dump) {
    const dumpResult result = dump.settings.outSoundFont ? soundFontOutput(dump).write()
                                                         : wavOutput(dump, wavOut).write();
    reportCutNotes(dump);
    return result;
}

void dumpEngine::reportCutNotes(const dumpContext& dump) {
    if (dump.cutRecordings().empty())
        return;
    std::string names;
    for (const std::string& recording : dump.cutRecordings())
        names += (names.empty() ? "" : ", ") + recording;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", dump.settings.maxNoteMs / 1000.0);
    observer.message("These notes did not fall silent within " + std::string(seconds) +
                     " s and were cut there: " + names + ".");
}

} // namespace kelvanorix
