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
    const dumpSettings& settings = dump.settings;
    const int first = settings.startNote();
    const int last = settings.singleNote ? first : settings.endNote();
    const int count = last - first + 1;
    for (int note = first; note <= last; ++note) {
        const dumpResult result = writeNote(note, {note - first, count, note, 0, 0});
        if (result != dumpResult::written)
            return result;
        if (!settings.singleNote)
            dump.flush();
    }
    dump.observer.progress({count, count, last, 0, 0});
    return dumpResult::written;
}

dumpResult wavOutput::writeNote(int note, const dumpProgress& place) {
    const dumpSettings& settings = dump.settings;
    stagedFile file(settings.outDirectory, settings.outBaseName + "_" +
                                               noteNames[static_cast<std::size_t>(note)].data() +
                                               ".wav");
    if (!file.isReady())
        return dump.cannot("create", file.finalPath(), file.error());
    if (!writer.open(file.stagingPath()))
        return dump.cannot("create", file.finalPath(), writer.riff.failureText());
    const writerCloser closer(writer);
    wavSink sink(writer);
    const noteOutcome outcome = dump.record(note, sink, place);
    if (outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    if (outcome == noteOutcome::sinkFailed || !writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    dump.observer.fileWritten(file.finalPath());
    return dumpResult::written;
}

} // namespace kelvanorix
