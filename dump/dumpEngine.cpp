#include "dump/dumpEngine.h"

#include "audiofile/wavWriter.h"
#include "dump/frameSink.h"
#include "kernel/machineHost.h"
#include "platform/paths.h"

#include <cstdio>

namespace kelvanorix {

dumpEngine::dumpEngine(machineHost& host, wavWriter& wavOut, dumpObserver& observer)
    : host(host), wavOut(wavOut), observer(observer) {}

dumpResult dumpEngine::run(const dumpSettings& settings) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine) {
        observer.message("VSTi not loaded!");
        return dumpResult::noPlugin;
    }
    if (settings.startNote() > settings.endNote())
        observer.message("Incorrect notes!");
    if (settings.outBaseName.empty())
        return dumpResult::nothingToWrite;
    if (const std::string problem = baseNameProblem(settings.outBaseName); !problem.empty()) {
        observer.message(problem);
        return dumpResult::failed;
    }
    cutNotes.clear();
    const dumpResult result =
        settings.outSoundFont ? soundFontOutput(settings, *machine) : wavOutput(settings, *machine);
    reportCutNotes(settings);
    return result;
}

void dumpEngine::flush() {
    host.runMachine(machineHost::masterSlot, flushBlocks);
}

dumpResult dumpEngine::noteFailed(noteOutcome outcome, const std::string& file) {
    if (outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    observer.message("Cannot write the file \"" + file + "\".");
    return dumpResult::failed;
}

void dumpEngine::reportCutNotes(const dumpSettings& settings) {
    if (cutNotes.empty())
        return;
    std::string names;
    for (const int note : cutNotes)
        names += std::string(names.empty() ? "" : ", ") +
                 noteNames[static_cast<std::size_t>(note)].data();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", settings.maxNoteMs / 1000.0);
    observer.message("These notes did not fall silent within " + std::string(seconds) +
                     " s and were cut there: " + names + ".");
}

// One file per note, or a single file for the start note. Every finished file is complete on
// disk before the next note; the file of a note that fails or is stopped is removed.
dumpResult dumpEngine::wavOutput(const dumpSettings& settings, machineBody& machine) {
    const int first = settings.startNote();
    const int last = settings.singleNote ? first : settings.endNote();
    if (first > last)
        return dumpResult::nothingToWrite;
    noteRenderer renderer(machine, settings, observer);
    const int count = last - first + 1;
    for (int note = first; note <= last; ++note) {
        const std::string path = joinPath(
            settings.outDirectory,
            settings.outBaseName + "_" + noteNames[static_cast<std::size_t>(note)].data() + ".wav");
        if (!wavOut.open(path)) {
            observer.message("Cannot create the file \"" + path + "\".");
            return dumpResult::failed;
        }
        wavSink sink(wavOut);
        const noteOutcome outcome = renderer.render(note, sink, {note - first, count, note, 0, 0});
        const bool closed = wavOut.close();
        if (outcome == noteOutcome::stopped || outcome == noteOutcome::sinkFailed || !closed) {
            std::remove(path.c_str());
            return noteFailed(closed ? outcome : noteOutcome::sinkFailed, path);
        }
        if (outcome == noteOutcome::cutAtMaximum)
            cutNotes.push_back(note);
        observer.fileWritten(path);
        if (!settings.singleNote)
            flush();
    }
    observer.progress({count, count, last, 0, 0});
    return dumpResult::written;
}

} // namespace kelvanorix
