#include "dump/dumpEngine.h"

#include "audiofile/wavWriter.h"
#include "dump/frameSink.h"
#include "kernel/machineHost.h"
#include "platform/stagedFile.h"

#include <cstdio>
#include <exception>

namespace kelvanorix {

namespace {

// Closes the shared WAV writer on every way out of a note, an exception included, so the next
// dump starts with a closed writer.
class writerCloser {
public:
    explicit writerCloser(wavWriter& writer) : writer(writer) {}
    ~writerCloser() {
        if (writer.isOpen())
            writer.close();
    }
    writerCloser(const writerCloser&) = delete;
    writerCloser& operator=(const writerCloser&) = delete;

private:
    wavWriter& writer;
};

} // namespace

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
    cutNotes.clear();
    currentNote = -1;
    // Plugins are other people's code: whatever they throw ends this dump, not the program.
    try {
        return runOutput(settings, *machine);
    } catch (const std::exception& error) {
        return failedOnError(error.what());
    } catch (...) {
        return failedOnError("an exception of unknown type");
    }
}

dumpResult dumpEngine::runOutput(const dumpSettings& settings, machineBody& machine) {
    const dumpResult result =
        settings.outSoundFont ? soundFontOutput(settings, machine) : wavOutput(settings, machine);
    reportCutNotes(settings);
    return result;
}

void dumpEngine::flush() {
    host.runMachine(machineHost::masterSlot, flushBlocks);
}

dumpResult dumpEngine::cannot(const char* verb, const std::string& path,
                              const std::string& reason) {
    observer.message("Cannot " + std::string(verb) + " the file \"" + path + "\": " + reason + ".");
    return dumpResult::failed;
}

dumpResult dumpEngine::failedOnError(const std::string& what) {
    const std::string where = currentNote < 0
                                  ? std::string()
                                  : std::string(" while recording ") +
                                        noteNames[static_cast<std::size_t>(currentNote)].data();
    observer.message("The dump failed" + where + ": " + what);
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
// disk before the next note.
dumpResult dumpEngine::wavOutput(const dumpSettings& settings, machineBody& machine) {
    const int first = settings.startNote();
    const int last = settings.singleNote ? first : settings.endNote();
    noteRenderer renderer(machine, settings, observer);
    const int count = last - first + 1;
    for (int note = first; note <= last; ++note) {
        const dumpResult result =
            wavNote(settings, renderer, note, {note - first, count, note, 0, 0});
        if (result != dumpResult::written)
            return result;
        if (!settings.singleNote)
            flush();
    }
    observer.progress({count, count, last, 0, 0});
    return dumpResult::written;
}

dumpResult dumpEngine::wavNote(const dumpSettings& settings, noteRenderer& renderer, int note,
                               const dumpProgress& place) {
    stagedFile file(settings.outDirectory, settings.outBaseName + "_" +
                                               noteNames[static_cast<std::size_t>(note)].data() +
                                               ".wav");
    if (!file.isReady())
        return cannot("create", file.finalPath(), file.error());
    if (!wavOut.open(file.stagingPath()))
        return cannot("create", file.finalPath(), wavOut.riff.failureText());
    const writerCloser closer(wavOut);
    wavSink sink(wavOut);
    currentNote = note;
    const noteOutcome outcome = renderer.render(note, sink, place);
    if (outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    if (outcome == noteOutcome::sinkFailed || !wavOut.close())
        return cannot("write", file.finalPath(), wavOut.riff.failureText());
    if (!file.commit())
        return cannot("write", file.finalPath(), file.error());
    if (outcome == noteOutcome::cutAtMaximum)
        cutNotes.push_back(note);
    observer.fileWritten(file.finalPath());
    return dumpResult::written;
}

} // namespace kelvanorix
