#include "outputs/wavOutput.h"

#include "analysis/fadeOut.h"
#include "analysis/releaseTime.h"
#include "audiofile/wavKeyRange.h"
#include "audiofile/wavWriter.h"
#include "platform/filePosition.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "platform/systemError.h"
#include "platform/temporaryFile.h"
#include "record/captureFile.h"
#include "record/fadingSink.h"
#include "record/frameSink.h"
#include "record/recordingOutline.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kelvanorix {

namespace {

// Closes the shared WAV writer on every way out of a file, an exception included, so the next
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

wavOutput::wavOutput(dumpRecordings& dump, wavWriter& writer) : dump(dump), writer(writer) {}

wavOutput::~wavOutput() = default;

dumpResult wavOutput::write() {
    const dumpSettings& settings = dump.settings;
    const bool sfz = settings.format == outputFormat::sfz;
    folder = sfz ? joinPath(settings.outDirectory, settings.outBaseName) : settings.outDirectory;
    if (sfz) {
        std::error_code error;
        std::filesystem::create_directory(folder, error);
        std::error_code ignored;
        if (std::filesystem::exists(folder, ignored) &&
            !std::filesystem::is_directory(folder, ignored))
            return dump.cannot("create", folder,
                               "a file of that name is there, where the samples' folder goes");
        if (error)
            return dump.cannot("create", folder, error.message());
    }
    const std::int32_t bits = settings.samples == sampleFormat::pcm16   ? 16
                              : settings.samples == sampleFormat::pcm24 ? 24
                                                                        : 32;
    writer.setFormat(bits, settings.sampleRate, true, settings.samples == sampleFormat::float32);
    // The plugin's frames can go straight into the file unless the recording must be seen
    // whole first.
    const bool direct =
        settings.normalize == normalization::off && !dump.preparesRecordings() && !dump.inWorkers();
    const std::size_t count = dump.plan.recordings.size();
    made.assign(count, false);
    for (std::size_t index = 0; index < count; ++index) {
        const dumpResult result = direct ? writeDirect(index) : recordTake(index);
        if (result != dumpResult::written)
            return result;
        if (flushesAfterEachNote(settings))
            dump.flush();
    }
    if (dump.nothingRecorded())
        return dumpResult::failed; // the plugin failed on every note
    float loudest = 0.0f;
    for (const take& t : kept)
        loudest = std::max(loudest, t.peak);
    for (const take& t : kept)
        if (const dumpResult result = writeTake(t, loudest); result != dumpResult::written)
            return result;
    if (const dumpResult covered = coverSkippedKeys(); covered != dumpResult::written)
        return covered;
    dumpProgress done;
    done.index = done.count = static_cast<int>(count);
    dump.observer.progress(done);
    return sfz ? writeSfz() : dumpResult::written;
}

std::string wavOutput::fileName(std::size_t index) const {
    return dump.plan.wavFileName(index);
}

wavInstrument wavOutput::instrumentOf(std::size_t index,
                                      const std::optional<sustainLoop>& loop) const {
    const plannedRecording& r = dump.plan.recordings[index];
    wavInstrument instrument;
    instrument.rootKey = r.note;
    if (!dump.settings.singleNote) {
        instrument.lowKey = r.keys.lo;
        instrument.highKey = r.keys.hi;
    }
    instrument.lowVelocity = r.velocities.lo;
    instrument.highVelocity = r.velocities.hi;
    if (loop) {
        instrument.looped = true;
        instrument.loopStart = static_cast<std::uint32_t>(loop->start);
        instrument.loopEnd = static_cast<std::uint32_t>(loop->end);
    }
    return instrument;
}

void wavOutput::addRegion(std::size_t index, const std::optional<sustainLoop>& loop,
                          double release) {
    // Only an SFZ file maps them: a series of thousands of WAV files keeps nothing per file.
    if (dump.settings.format != outputFormat::sfz)
        return;
    const plannedRecording& r = dump.plan.recordings[index];
    sfzRegion region;
    region.programIndex = r.programIndex;
    region.sample = dump.settings.outBaseName + "/" + fileName(index);
    region.keyRange = !dump.settings.singleNote;
    region.keys = r.keys;
    region.rootKey = r.note;
    region.velocityRange = dump.plan.layers.size() > 1;
    region.velocities = r.velocities;
    if (loop) {
        region.looped = true;
        region.loopStart = loop->start;
        region.loopEnd = loop->end;
    }
    region.releaseSeconds = release;
    region.tracksVelocity = dump.settings.tracksVelocity();
    regions.push_back(region);
    regionRecordings.push_back(index);
}

dumpResult wavOutput::begin(const stagedFile& file) {
    if (!file.isReady())
        return dump.cannot("create", file.finalPath(), file.error());
    if (!writer.open(file.stagingPath()))
        return dump.cannot("create", file.finalPath(), writer.riff.failureText());
    return dumpResult::written;
}

dumpResult wavOutput::writeDirect(std::size_t index) {
    stagedFile file(folder, fileName(index));
    if (const dumpResult opened = begin(file); opened != dumpResult::written)
        return opened;
    const writerCloser closer(writer);
    wavSink sink(writer);
    fadingSink fading(sink);
    recordingOutline outline(&fading);
    const renderedNote rendered = dump.record(index, outline);
    if (rendered.outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    made[index] = true;
    writer.setInstrument(instrumentOf(index, std::nullopt));
    if (rendered.outcome == noteOutcome::sinkFailed || !fading.finish() || !writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    finish(index, rendered, outline, file.finalPath());
    return dumpResult::written;
}

void wavOutput::finish(std::size_t index, const renderedNote& rendered,
                       const recordingOutline& outline, const std::string& path) {
    recordingReport report;
    report.label = dump.inProgress();
    report.frames = rendered.frames;
    report.peak = rendered.peak;
    report.clipped = dump.clips(rendered.peak);
    report.outline = outline.columns(recordingReport::outlineColumns);
    report.dcOffset = outline.dcOffset();
    dump.finished(index, report);
    addRegion(index, std::nullopt,
              releaseSeconds(rendered.frames, dump.noteOffFrame(), dump.settings.sampleRate));
    dump.observer.fileWritten(path);
}

dumpResult wavOutput::streamTake(std::size_t index, const capturedRecording& captured) {
    stagedFile file(folder, fileName(index));
    if (const dumpResult opened = begin(file); opened != dumpResult::written)
        return opened;
    const writerCloser closer(writer);
    const renderedNote& rendered = captured.note;
    wavSink sink(writer);
    fadingSink fading(sink);
    scaledSink scaled(fading, dump.gain(rendered.peak, rendered.peak));
    recordingOutline outline(&scaled);
    if (!copyCapture(captured.capture->stream(), outline)) {
        if (writer.riff.failed())
            return dump.cannot("write", file.finalPath(), writer.riff.failureText());
        dump.observer.message("Cannot read back the recording of " + dump.inProgress() +
                              " from \"" + captured.capture->path() + "\".");
        return dumpResult::failed;
    }
    writer.setInstrument(instrumentOf(index, std::nullopt));
    if (!fading.finish() || !writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    finish(index, rendered, outline, file.finalPath());
    return dumpResult::written;
}

dumpResult wavOutput::recordTake(std::size_t index) {
    capturedRecording captured;
    bool skipped = false;
    if (const dumpResult taken = dump.take(index, captured, skipped);
        taken != dumpResult::written || skipped)
        return taken; // a skipped recording: the dump goes on without it
    const renderedNote& rendered = captured.note;
    made[index] = true;
    if (!dump.preparesRecordings() && dump.settings.normalize != normalization::bank)
        return streamTake(index, captured);
    h8v2_sample sample;
    if (const dumpResult read = dump.readBack(captured, sample); read != dumpResult::written)
        return read;
    sample.sampleRate = static_cast<float>(dump.settings.sampleRate);
    const std::optional<sustainLoop> loop = dump.prepare(sample, dump.plan.recordings[index].note);
    dump.finished(index, sample, rendered.peak, loop);
    if (dump.settings.normalize != normalization::bank)
        return writeFile(index, sample, dump.gain(rendered.peak, rendered.peak));
    // Kept, looped already, in one shared file until the loudest recording is known.
    if (!keptCaptures)
        keptCaptures = std::make_unique<temporaryFile>();
    std::FILE* const shared = keptCaptures->stream();
    take t{index, -1, sample.frames, rendered.peak, loop};
    captureSink sink(shared);
    if (!keptCaptures->isOpen() || std::fseek(shared, 0, SEEK_END) != 0 ||
        (t.offset = filePosition(shared)) < 0 ||
        !sink.write(sample.channelData[0].data(), sample.channelData[1].data(), sample.frames))
        return dump.cannot("write", keptCaptures->path(), sink.failureText());
    kept.push_back(t);
    return dumpResult::written;
}

dumpResult wavOutput::writeTake(const take& t, float loudest) {
    h8v2_sample sample;
    if (!readCapture(keptCaptures->stream(), t.offset, t.frames, sample)) {
        dump.observer.message("Cannot read back a recording from \"" + keptCaptures->path() +
                              "\".");
        return dumpResult::failed;
    }
    sample.sampleRate = static_cast<float>(dump.settings.sampleRate);
    if (t.loop) { // crossfaded before it was kept
        sample.loopStart = t.loop->start;
        sample.loopEnd = t.loop->end;
    }
    return writeFile(t.index, sample, dump.gain(t.peak, loudest));
}

dumpResult wavOutput::writeFile(std::size_t index, h8v2_sample& sample, double gain) {
    stagedFile file(folder, fileName(index));
    if (const dumpResult opened = begin(file); opened != dumpResult::written)
        return opened;
    const writerCloser closer(writer);
    for (std::vector<float>& channel : sample.channelData) {
        if (gain != 1.0)
            for (float& value : channel)
                value = static_cast<float>(value * gain);
        const int fade = std::min(endFadeFrames, sample.frames);
        fadeOut(channel.data() + sample.frames - fade, fade);
    }
    writer.writeFrames(sample.channelData[0].data(), sample.channelData[1].data(), sample.frames);
    const std::optional<sustainLoop> loop =
        sample.looped() ? std::optional<sustainLoop>({sample.loopStart, sample.loopEnd})
                        : std::nullopt;
    writer.setInstrument(instrumentOf(index, loop));
    if (!writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    addRegion(index, loop, releaseSeconds(sample.frames, dump.noteOffFrame(), sample.sampleRate));
    dump.observer.fileWritten(file.finalPath());
    return dumpResult::written;
}

dumpResult wavOutput::coverSkippedKeys() {
    if (dump.settings.singleNote)
        return dumpResult::written; // its file answers for every key already
    const std::vector<valueRange> keys = dump.plan.keysCovered(made);
    for (std::size_t index = 0; index < keys.size(); ++index) {
        if (!made[index] || keys[index] == dump.plan.recordings[index].keys)
            continue;
        const std::string path = joinPath(folder, fileName(index));
        if (const std::string problem = rewriteKeyRange(path, keys[index].lo, keys[index].hi);
            !problem.empty())
            return dump.cannot("write", path, problem);
    }
    for (std::size_t r = 0; r < regions.size(); ++r)
        regions[r].keys = keys[regionRecordings[r]];
    return dumpResult::written;
}

dumpResult wavOutput::writeSfz() {
    const dumpSettings& settings = dump.settings;
    stagedFile file(settings.outDirectory, settings.outBaseName + ".sfz");
    if (!file.isReady())
        return dump.cannot("create", file.finalPath(), file.error());
    const std::string text = sfzText(dump.plan, regions);
    std::FILE* const out = std::fopen(file.stagingPath().c_str(), "wb");
    if (!out)
        return dump.cannot("create", file.finalPath(), systemErrorText(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const int writeError = errno;
    if (std::fclose(out) != 0 || !written)
        return dump.cannot("write", file.finalPath(),
                           systemErrorText(written ? errno : writeError));
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    dump.observer.fileWritten(file.finalPath());
    return dumpResult::written;
}

} // namespace kelvanorix
