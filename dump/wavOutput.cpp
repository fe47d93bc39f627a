/*
 * Records the plan's notes one after another, each into a WAV file of its own. write walks the
 * recordings and ends at the first result other than written. writeRecording opens the shared
 * writer on a staging file, has the dump record into it through a sink, closes it and commits the
 * file under its final name. One writer serves all the files, so each note has to leave it closed
 * for the next.
 */
#include "dump/wavOutput.h"

#include "audiofile/wavWriter.h"
#include "dump/frameSink.h"
#include "platform/stagedFile.h"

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

wavOutput::wavOutput(dumpContext& dump, wavWriter& writer) : dump(dump), writer(writer) {}

dumpResult wavOutput::write() {
    const std::size_t count = dump.plan.recordings.size();
    for (std::size_t index = 0; index < count; ++index) {
        const dumpResult result = writeRecording(index);
        if (result != dumpResult::written)
            return result;
        if (!dump.settings.singleNote)
            dump.flush();
    }
    dumpProgress done;
    // An index equal to the count marks the end: after 3 recordings the observer is told 3 of 3.
    done.index = done.count = static_cast<int>(count);
    dump.observer.progress(done);
    return dumpResult::written;
}

dumpResult wavOutput::writeRecording(std::size_t index) {
    const plannedRecording& r = dump.plan.recordings[index];
    const std::string& base = dump.plan.programs[static_cast<std::size_t>(r.programIndex)].baseName;
    stagedFile file(dump.settings.outDirectory, base + "_" + dump.plan.fileTag(r) + ".wav");
    if (!file.isReady())
        return dump.cannot("create", file.finalPath(), file.error());
    if (!writer.open(file.stagingPath()))
        return dump.cannot("create", file.finalPath(), writer.riff.failureText());
    // Declared after file and so destroyed before it: on an early return the writer is closed
    // before file's own destructor runs.
    const writerCloser closer(writer);
    wavSink sink(writer);
    const noteOutcome outcome = dump.record(index, sink);
    if (outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    // After sinkFailed the close is skipped here, so the failure text is read before closer closes
    // the writer. Otherwise the close has to succeed before commit may give the file its final
    // name.
    if (outcome == noteOutcome::sinkFailed || !writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    dump.observer.fileWritten(file.finalPath());
    return dumpResult::written;
}

} // namespace kelvanorix
