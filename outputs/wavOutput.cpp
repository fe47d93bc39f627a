#include "outputs/wavOutput.h"

#include "analysis/fadeOut.h"
#include "analysis/takeLikeness.h"
#include "audiofile/wavKeyRange.h"
#include "audiofile/wavWriter.h"
#include "outputs/dspresetFile.h"
#include "outputs/previewBank.h"
#include "platform/filePosition.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "platform/systemError.h"
#include "platform/temporaryFile.h"
#include "platform/version.h"
#include "record/captureFile.h"
#include "record/fadingSink.h"
#include "record/frameSink.h"
#include "record/openingSink.h"
#include "record/recordingOutline.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <system_error>

namespace kelvanorix {

namespace {

// A release sample fades in over its first frames (about 6 ms).
constexpr std::int32_t releaseFadeInFrames = 256;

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

wavOutput::wavOutput(dumpRecordings& dump, wavWriter& writer)
    : dump(dump), writer(writer), map(dump.settings, dump.plan) {
    if (dump.plan.takes > 1) // the first second of each take is what takes are compared by
        opening.reserve(static_cast<std::size_t>(dump.settings.sampleRate));
}

wavOutput::~wavOutput() = default;

dumpResult wavOutput::write() {
    const dumpSettings& settings = dump.settings;
    const outputFormatFacts& facts = factsOf(settings.format);
    folder = facts.ownFolder ? joinPath(settings.outDirectory, settings.outBaseName)
                             : settings.outDirectory;
    if (facts.ownFolder) {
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
    writer.setTexts(
        {settings.texts.author, settings.texts.copyright, settings.texts.comment, softwareName});
    // The plugin's frames can go straight into the file unless the recording must be seen
    // whole first.
    const bool direct =
        settings.normalize == normalization::off && !dump.preparesRecordings() && !dump.inWorkers();
    const std::size_t count = dump.plan.recordings.size();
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
        loudest = std::max(loudest, t.note.peak);
    for (const take& t : kept)
        if (const dumpResult result = writeTake(t, loudest); result != dumpResult::written)
            return result;
    if (const dumpResult dropped = dropRepeatedTakes(); dropped != dumpResult::written)
        return dropped;
    if (const dumpResult covered = coverSkippedKeys(); covered != dumpResult::written)
        return covered;
    map.numberTakes();
    map.followVelocity();
    dumpProgress done;
    done.index = done.count = static_cast<int>(count);
    dump.observer.progress(done);
    const dumpResult written = *facts.extension ? writeInstrument() : dumpResult::written;
    if (written == dumpResult::written && !settings.previewBank.empty())
        if (const std::string error = writePreviewBank(settings.previewBank, settings, dump.plan,
                                                       map.recordings(), folder);
            !error.empty())
            dump.observer.remark("The instrument made cannot be played here: " + error + ".");
    return written;
}

std::string wavOutput::fileName(std::size_t index) const {
    return dump.plan.wavFileName(index);
}

std::vector<std::string> wavOutput::filesOf(std::size_t index) const {
    std::vector<std::string> files = {joinPath(folder, fileName(index))};
    std::error_code ignored;
    if (const std::string release = joinPath(folder, dump.plan.releaseFileName(index));
        writesReleaseSamples(dump.settings) && std::filesystem::exists(release, ignored))
        files.push_back(release);
    return files;
}

wavInstrument wavOutput::instrumentOf(const mappedRecording& m) {
    wavInstrument instrument;
    instrument.rootKey = m.rootKey;
    if (m.keyRange) {
        instrument.lowKey = m.keys.lo;
        instrument.highKey = m.keys.hi;
    }
    instrument.lowVelocity = m.velocities.lo;
    instrument.highVelocity = m.velocities.hi;
    if (m.loop) {
        instrument.looped = true;
        instrument.loopStart = static_cast<std::uint32_t>(m.loop->start);
        instrument.loopEnd = static_cast<std::uint32_t>(m.loop->end);
    }
    return instrument;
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
    openingSink opened(fading, opening);
    recordingOutline outline(&opened);
    const renderedNote rendered = dump.record(index, outline);
    if (rendered.outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    writer.setInstrument(instrumentOf(map.add(index, rendered, std::nullopt)));
    if (rendered.outcome == noteOutcome::sinkFailed || !fading.finish() || !writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    finish(index, rendered, outline, file.finalPath());
    judgeTake(index);
    return dumpResult::written;
}

void wavOutput::finish(std::size_t index, const renderedNote& rendered,
                       const recordingOutline& outline, const std::string& path) {
    recordingReport report;
    report.label = dump.inProgress();
    report.frames = rendered.frames;
    report.peak = rendered.peak;
    report.noteOffFrame = rendered.noteOffFrame;
    report.clipped = dump.clips(rendered.peak);
    report.outline = outline.columns(recordingReport::outlineColumns);
    report.dcOffset = outline.dcOffset();
    dump.finished(index, report);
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
    openingSink opened(scaled, opening);
    recordingOutline outline(&opened);
    if (!copyCapture(captured.capture->stream(), outline)) {
        if (writer.riff.failed())
            return dump.cannot("write", file.finalPath(), writer.riff.failureText());
        dump.observer.message("Cannot read back the recording of " + dump.inProgress() +
                              " from \"" + captured.capture->path() + "\".");
        return dumpResult::failed;
    }
    writer.setInstrument(instrumentOf(map.add(index, rendered, std::nullopt)));
    if (!fading.finish() || !writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    finish(index, rendered, outline, file.finalPath());
    judgeTake(index);
    return dumpResult::written;
}

dumpResult wavOutput::recordTake(std::size_t index) {
    capturedRecording captured;
    bool skipped = false;
    if (const dumpResult taken = dump.take(index, captured, skipped);
        taken != dumpResult::written || skipped)
        return taken; // a skipped recording: the dump goes on without it
    const renderedNote& rendered = captured.note;
    if (!dump.preparesRecordings() && dump.settings.normalize != normalization::bank)
        return streamTake(index, captured);
    h8v2_sample sample;
    if (const dumpResult read = dump.readBack(captured, sample); read != dumpResult::written)
        return read;
    sample.sampleRate = static_cast<float>(dump.settings.sampleRate);
    const std::optional<sustainLoop> loop =
        dump.prepare(sample, dump.plan.recordings[index].note, rendered);
    dump.finished(index, sample, rendered, loop);
    if (dump.settings.normalize != normalization::bank)
        return writeFile(index, sample, rendered, dump.gain(rendered.peak, rendered.peak), loop);
    // Kept, looped already, in one shared file until the loudest recording is known.
    if (!keptCaptures)
        keptCaptures = std::make_unique<temporaryFile>();
    std::FILE* const shared = keptCaptures->stream();
    take t{index, -1, sample.frames, rendered, loop};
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
    return writeFile(t.index, sample, t.note, dump.gain(t.note.peak, loudest),
                     t.loop); // crossfaded already
}

dumpResult wavOutput::writeFile(std::size_t index, h8v2_sample& sample, const renderedNote& note,
                                double gain, const std::optional<sustainLoop>& loop) {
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
    const auto frames = static_cast<std::size_t>(sample.frames);
    openingSink::keep(std::span(sample.channelData[0]).first(frames),
                      std::span(sample.channelData[1]).first(frames), opening);
    const mappedRecording& mapped = map.add(index, note, loop);
    writer.setInstrument(instrumentOf(mapped));
    if (!writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    dump.observer.fileWritten(file.finalPath());
    judgeTake(index);
    return mapped.releaseSample ? writeRelease(mapped, sample, note.noteOffFrame)
                                : dumpResult::written;
}

dumpResult wavOutput::writeRelease(const mappedRecording& mapped, h8v2_sample& sample,
                                   long long noteOffFrame) {
    stagedFile file(folder, dump.plan.releaseFileName(mapped.recording));
    if (const dumpResult opened = begin(file); opened != dumpResult::written)
        return opened;
    const writerCloser closer(writer);
    const auto from = static_cast<std::size_t>(noteOffFrame);
    const auto frames = static_cast<std::int32_t>(sample.frames - noteOffFrame);
    // It starts where the player's loop happens to be, not where the recording was: a fade-in
    // as short as a click keeps the join quiet.
    const std::int32_t fade = std::min(releaseFadeInFrames, frames);
    for (std::vector<float>& channel : sample.channelData)
        for (std::int32_t i = 0; i < fade; ++i)
            channel[from + static_cast<std::size_t>(i)] *= static_cast<float>(i) / fade;
    writer.writeFrames(sample.channelData[0].data() + from, sample.channelData[1].data() + from,
                       frames);
    wavInstrument instrument = instrumentOf(mapped);
    instrument.looped = false;
    writer.setInstrument(instrument);
    if (!writer.close())
        return dump.cannot("write", file.finalPath(), writer.riff.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    dump.observer.fileWritten(file.finalPath());
    return dumpResult::written;
}

void wavOutput::judgeTake(std::size_t index) {
    if (dump.plan.takes < 2)
        return;
    const plannedRecording& r = dump.plan.recordings[index];
    if (r.programIndex != takes.program || r.note != takes.note || r.layer != takes.layer) {
        closeTakeGroup();
        takes = {r.programIndex, r.note, r.layer, {}, 0.0, 0};
    }
    double differences = 0.0;
    for (const std::vector<float>& other : takes.openings) {
        const takeLikeness likeness = compareTakes(other, opening);
        if (likeness.correlation > alikeCorrelation) {
            repeatedTakes.insert(index);
            return;
        }
        differences += likeness.differenceDb;
    }
    takes.differenceSum += differences;
    takes.pairs += static_cast<int>(takes.openings.size());
    takes.openings.push_back(opening);
}

void wavOutput::closeTakeGroup() {
    if (takes.pairs == 0)
        return;
    plannedRecording first;
    first.note = takes.note;
    first.layer = takes.layer;
    first.velocity = dump.plan.layers[static_cast<std::size_t>(takes.layer)];
    takeSpreads.emplace_back(dump.plan.fileTag(first), takes.differenceSum / takes.pairs);
    takes.pairs = 0;
}

dumpResult wavOutput::dropRepeatedTakes() {
    if (dump.plan.takes < 2)
        return dumpResult::written;
    closeTakeGroup();
    if (!takeSpreads.empty()) {
        double sum = 0.0;
        auto closest = takeSpreads.front();
        for (const auto& spread : takeSpreads) {
            sum += spread.second;
            if (spread.second < closest.second)
                closest = spread;
        }
        char text[256];
        std::snprintf(text, sizeof text,
                      "The takes kept of each note differ by %.0f dB on average; those of %s "
                      "the least, by %.0f dB.",
                      sum / static_cast<double>(takeSpreads.size()), closest.first.c_str(),
                      closest.second);
        dump.observer.remark(text);
    }
    const std::vector<std::size_t> dropped = map.dropRepeatedTakes(
        [&](std::size_t, std::size_t later) { return repeatedTakes.contains(later); });
    if (dropped.empty())
        return dumpResult::written;
    std::map<int, int> droppedOf; // by program
    for (const std::size_t index : dropped) {
        for (const std::string& file : filesOf(index)) {
            std::error_code error;
            std::filesystem::remove(file, error);
            if (error)
                return dump.cannot("remove", file, error.message());
            dump.observer.fileRemoved(file);
        }
        ++droppedOf[dump.plan.recordings[index].programIndex];
    }
    dump.observer.remark(repeatedTakesText(droppedOf));
    return dumpResult::written;
}

std::string wavOutput::repeatedTakesText(const std::map<int, int>& droppedOf) const {
    // Programs whose every later take went: their plugin plays a note alike every time.
    const auto laterTakes =
        static_cast<int>(dump.plan.notes.size() * dump.plan.layers.size()) * (dump.plan.takes - 1);
    std::string where;
    bool everyTake = true;
    for (const auto& [program, count] : droppedOf) {
        everyTake = everyTake && count == laterTakes;
        where += (where.empty() ? " in " : ", ") + dump.plan.programLabel(program);
    }
    if (droppedOf.size() == dump.plan.programs.size())
        where.clear();
    if (everyTake)
        return "The plugin played every take of each note alike" + where +
               ", so one take of each is kept.";
    int count = 0;
    for (const auto& [program, n] : droppedOf)
        count += n;
    return std::to_string(count) + (count == 1 ? " take" : " takes") +
           " played like another take of the same note" + where + " and " +
           (count == 1 ? "was" : "were") + " left out.";
}

dumpResult wavOutput::coverSkippedKeys() {
    for (const std::size_t changed : map.coverSkippedKeys()) {
        const mappedRecording& m = map.recordings()[changed];
        for (const std::string& path : filesOf(m.recording))
            if (const std::string problem = rewriteKeyRange(path, m.keys.lo, m.keys.hi);
                !problem.empty())
                return dump.cannot("write", path, problem);
    }
    return dumpResult::written;
}

dumpResult wavOutput::writeInstrument() {
    const dumpSettings& settings = dump.settings;
    const std::vector<std::string> files = dump.plan.instrumentFiles(settings);
    if (!instrumentPerProgram(settings))
        return writeInstrumentFile(files.front(), map.recordings(), settings.outBaseName);
    // A file for each program, so that one key plays one program; the samples stay shared.
    for (std::size_t p = 0; p < files.size(); ++p) {
        std::vector<mappedRecording> own;
        for (const mappedRecording& r : map.recordings())
            if (r.programIndex == static_cast<int>(p))
                own.push_back(r);
        if (own.empty())
            continue; // every recording of the program was skipped
        if (const dumpResult written =
                writeInstrumentFile(files[p], own, dump.plan.programs[p].baseName);
            written != dumpResult::written)
            return written;
    }
    return dumpResult::written;
}

dumpResult wavOutput::writeInstrumentFile(const std::string& path,
                                          const std::vector<mappedRecording>& regions,
                                          const std::string& title) {
    const dumpSettings& settings = dump.settings;
    const std::filesystem::path where(path);
    stagedFile file(where.parent_path().string(), where.filename().string());
    if (!file.isReady())
        return dump.cannot("create", file.finalPath(), file.error());
    const int firstSwitch = programsBehindSwitches(settings) ? settings.keyswitchFirst : -1;
    const std::string text =
        settings.format == outputFormat::decentSampler
            ? dspresetText(dump.plan, regions, settings.outBaseName, title, settings.texts,
                           firstSwitch)
            : sfzText(dump.plan, regions, settings.outBaseName, settings.texts, firstSwitch);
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
