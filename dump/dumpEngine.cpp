#include "dump/dumpEngine.h"

#include "dump/dumpContext.h"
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
    dumpContext dump(settings, host, *machine, observer);
    // Plugins are other people's code: whatever they throw ends this dump, not the program.
    std::string error;
    try {
        return runOutput(dump);
    } catch (const std::exception& thrown) {
        error = thrown.what();
    } catch (...) {
        error = "an exception of unknown type";
    }
    const int note = dump.noteInProgress();
    const std::string where = note < 0 ? std::string()
                                       : std::string(" while recording ") +
                                             noteNames[static_cast<std::size_t>(note)].data();
    observer.message("The dump failed" + where + ": " + error);
    return dumpResult::failed;
}

dumpResult dumpEngine::runOutput(dumpContext& dump) {
    const dumpResult result = dump.settings.outSoundFont ? soundFontOutput(dump).write()
                                                         : wavOutput(dump, wavOut).write();
    reportCutNotes(dump);
    return result;
}

void dumpEngine::reportCutNotes(const dumpContext& dump) {
    if (dump.cutNotes().empty())
        return;
    std::string names;
    for (const int note : dump.cutNotes())
        names += std::string(names.empty() ? "" : ", ") +
                 noteNames[static_cast<std::size_t>(note)].data();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", dump.settings.maxNoteMs / 1000.0);
    observer.message("These notes did not fall silent within " + std::string(seconds) +
                     " s and were cut there: " + names + ".");
}

} // namespace kelvanorix
