/*
 * Writes a dump's recordings as WAV files into one folder, then the instrument files that play
 * them. begin sets the writer's format, open picks where a recording's frames go, and accept
 * closes its file; adopt takes in a file already on disk. When the whole bank is normalised, the
 * takes wait in one temporary file and finish writes them out with the gain known. One writer and
 * one staged file serve one WAV at a time, so abandon clears both before the next. The map gathers
 * each recording's keys, velocities and loop, and finish settles it before any instrument text is
 * made from it.
 */
#include "outputs/wavOutput.h"

#include "analysis/fadeOut.h"
#include "analysis/takeLikeness.h"
#include "audiofile/recordedWavReader.h"
#include "audiofile/wavKeyRange.h"
#include "audiofile/wavWriter.h"
#include "outputs/dspresetFile.h"
#include "outputs/multisampleArchive.h"
#include "outputs/multisampleFile.h"
#include "outputs/previewBank.h"
#include "outputs/xpmFile.h"
#include "platform/filePosition.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "platform/systemError.h"
#include "platform/temporaryFile.h"
#include "platform/version.h"
#include "record/captureFile.h"
#include "record/fadingSink.h"
#include "record/frameSink.h"
#include "record/normalizing.h"
#include "record/openingSink.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace kelvanorix {

namespace {

// A release sample fades in over its first frames (about 6 ms).
constexpr std::int32_t releaseFadeInFrames = 256;

} // namespace

// The sinks a file's frames go through into the writer: scaled by the gain, the last frames
// faded, and the opening kept for judging takes (before the gain, or of the frames as the file
// gets them, as the recording comes).
struct wavOutput::fileChain {
    // With openingAsWritten the frames go entry, scaled, fading, kept, file, so the opening has
    // the gain in it; without it they go entry, first, scaled, fading, file, and it is taken
    // before the gain. Both opening sinks fill the same vector, and the one not on the path gets
    // no frames. The sinks refer to one another, so their declaration order matters and a chain
    // must stay where it was made.
    fileChain(wavWriter& writer, double gain, std::vector<float>& opening, bool openingAsWritten)
        : file(writer), kept(file, opening),
          fading(openingAsWritten ? static_cast<frameSink&>(kept) : file), scaled(fading, gain),
          first(scaled, opening),
          entry(openingAsWritten ? static_cast<frameSink&>(scaled) : first) {}

    wavSink file;
    openingSink kept;
    fadingSink fading;
    scaledSink scaled;
    openingSink first;
    frameSink& entry;
};

// Uses the caller's writer when one is shared, else makes its own; the rest of the class goes
// through the writer reference and need not know which.
wavOutput::wavOutput(const dumpSettings& settings, const dumpPlan& plan, dumpObserver& observer,
                     std::vector<outputFormat> instrumentFormats, wavWriter* shared)
    : outputSink(settings, plan, observer), instrumentFormats(std::move(instrumentFormats)),
      ownWriter(shared ? nullptr : std::make_unique<wavWriter>()),
      writer(shared ? *shared : *ownWriter), folder(recordingFolder(settings)),
      map(this->settings, plan) {
    if (plan.takes > 1) // the first second of each take is what takes are compared by
        opening.reserve(static_cast<std::size_t>(settings.sampleRate));
}

// A shared writer outlives this object, so a file still open in it is closed here and its staged
// file dropped.
wavOutput::~wavOutput() {
    abandon();
}

// The first take of a note is wanted whatever the formats; a later one needs at least one format
// that can alternate between takes, either the main one or one of the instrument formats.
bool wavOutput::wants(std::size_t index) const {
    // Takes that no format of this folder plays are not written.
    const auto holds = [](outputFormat format) { return factsOf(format).roundRobins; };
    return plan.recordings[index].take == 0 || holds(settings.format) ||
           std::ranges::any_of(instrumentFormats, holds);
}

dumpResult wavOutput::begin() {
    // An existing folder is no error to create_directory. Something else under that name is looked
    // for before the error code is read, so that the user gets the plainer of the two messages.
    if (factsOf(settings.format).ownFolder) {
        std::error_code error;
        std::filesystem::create_directory(folder, error);
        std::error_code ignored;
        if (std::filesystem::exists(folder, ignored) &&
            !std::filesystem::is_directory(folder, ignored))
            return observer.cannot("create", folder,
                                   "a file of that name is there, where the samples' folder goes");
        if (error)
            return observer.cannot("create", folder, error.message());
    }
    // Whatever is neither 16 nor 24 bits is written with 32, and the last argument of setFormat
    // tells float from integer.
    const std::int32_t bits = settings.samples == sampleFormat::pcm16   ? 16
                              : settings.samples == sampleFormat::pcm24 ? 24
                                                                        : 32;
    writer.setFormat(bits, settings.sampleRate, true, settings.samples == sampleFormat::float32);
    writer.setTexts(
        {settings.texts.author, settings.texts.copyright, settings.texts.comment, softwareName});
    return dumpResult::written;
}

// Leaves into null when the frames cannot be written as they come; the result then tells whether
// that is a failure or the recording is to come whole to accept.
dumpResult wavOutput::open(std::size_t index, const renderedNote* known, frameSink*& into) {
    abandon();
    into = nullptr;
    if (normalizesBank()) {
        into = keepTake(index);
        // keepTake has told the observer why already.
        return into ? dumpResult::written : dumpResult::failed;
    }
    if (settings.normalize == normalization::note && !known)
        return dumpResult::written; // its gain comes with its peak
    if (const dumpResult begun = beginFile(plan.wavFileName(index)); begun != dumpResult::written)
        return begun;
    // A note is normalised against its own peak, so the peak stands in for the loudest as well.
    // Without a known note the gain is 1, since both kinds of normalising have returned above by
    // then.
    const double gain = known ? normalizingGain(settings, known->peak, known->peak) : 1.0;
    chain = std::make_unique<fileChain>(writer, gain, opening, false);
    into = &chain->entry;
    return dumpResult::written;
}

// Drops whatever is begun and unfinished, and does nothing when nothing is. The chain goes first
// because its sinks write into the writer, and the writer is closed before its staged file is
// taken away. A filled keeping marks the last entry of kept as unfinished; accept empties it once
// a take is complete, which is what keeps that entry from being removed here.
void wavOutput::abandon() {
    chain.reset();
    if (keeping) { // a take begun and not finished
        keeping.reset();
        kept.pop_back();
    }
    if (writer.isOpen())
        writer.close();
    file.reset(); // takes its staged file away
}

// Calls abandon, which destroys the chain, so callers make their chain after this and not before.
dumpResult wavOutput::beginFile(const std::string& name) {
    abandon();
    file = std::make_unique<stagedFile>(folder, name);
    if (!file->isReady())
        return observer.cannot("create", file->finalPath(), file->error());
    if (!writer.open(file->stagingPath()))
        return observer.cannot("create", file->finalPath(), writer.riff.failureText());
    return dumpResult::written;
}

// Starts a take at the end of the shared temporary file, which is made on first use. The bytes of
// an abandoned take stay in the file as a gap, which does no harm because each take records its
// own offset. Null means failure, already told to the observer.
frameSink* wavOutput::keepTake(std::size_t index) {
    if (!keptCaptures)
        keptCaptures = std::make_unique<temporaryFile>();
    std::FILE* const shared = keptCaptures->stream();
    take t;
    t.index = index;
    if (!keptCaptures->isOpen() || std::fseek(shared, 0, SEEK_END) != 0 ||
        (t.offset = filePosition(shared)) < 0) {
        observer.cannot("write", keptCaptures->path(), systemErrorText(errno));
        return nullptr;
    }
    kept.push_back(t);
    return &keeping.emplace(shared);
}

// Completes a recording in one of three ways: bank normalising notes its place in the temporary
// file, a whole recording goes through writeFile, and a streamed one has its frames in the open
// file already and needs the end fade, the instrument data and the commit.
dumpResult wavOutput::accept(const finishedRecording& recording) {
    const std::size_t index = recording.index;
    if (normalizesBank()) {
        // Kept, looped already, in one shared file until the loudest recording is known.
        const h8v2_sample* const whole = recording.whole;
        // The probed release follows directly after the recording, where writeTake looks for it.
        const h8v2_sample* const probed = recording.probedRelease;
        if (whole && (!keepTake(index) ||
                      !keeping->write(whole->channelData[0].data(), whole->channelData[1].data(),
                                      whole->frames) ||
                      (probed && !keeping->write(probed->channelData[0].data(),
                                                 probed->channelData[1].data(), probed->frames))))
            return observer.cannot("write", keptCaptures->path(),
                                   keeping ? keeping->failureText() : "");
        if (recording.rendered.outcome == noteOutcome::sinkFailed)
            return observer.cannot("write", keptCaptures->path(), keeping->failureText());
        // The length is taken from how far the file has grown, which serves streamed and whole
        // recordings alike. A failed position is negative and so falls below the offset, caught by
        // the check below.
        const std::int64_t end = filePosition(keptCaptures->stream());
        // From here on the entry counts as finished and the next abandon leaves it alone.
        keeping.reset();
        if (kept.empty() || kept.back().index != index || end < kept.back().offset)
            return observer.cannot("write", keptCaptures->path(), systemErrorText(errno));
        kept.back().probedFrames = whole && probed ? probed->frames : 0;
        // A frame takes 8 bytes. A recording of 1000 frames with a probed release of 200 grows the
        // file by 9600 bytes: 9600 / 8 - 200 = 1000.
        kept.back().frames = (end - kept.back().offset) / 8 - kept.back().probedFrames;
        kept.back().note = recording.rendered;
        kept.back().loop = recording.loop;
        return dumpResult::written;
    }
    if (recording.whole)
        return writeFile(
            index, *recording.whole, recording.rendered,
            normalizingGain(settings, recording.rendered.peak, recording.rendered.peak),
            recording.loop, recording.probedRelease);
    if (!chain)
        return dumpResult::failed; // open told why
    // finish must run before closeFile, which destroys the chain. A streamed file is mapped
    // without a loop below.
    if (recording.rendered.outcome == noteOutcome::sinkFailed || !chain->fading.finish())
        return observer.cannot("write", file->finalPath(), writer.riff.failureText());
    if (const dumpResult closed = closeFile(map.add(index, recording.rendered, std::nullopt));
        closed != dumpResult::written)
        return closed;
    // The chain has filled opening with this take's first frames, and they stay there until the
    // next recording replaces them.
    judgeTake(index);
    return dumpResult::written;
}

// Takes in a recording whose files exist already: maps it, writes its key range into them if it
// has one, and with several takes reads the first file back so that later takes have something to
// be compared with.
dumpResult wavOutput::adopt(const finishedRecording& recording) {
    const mappedRecording& mapped = map.add(recording.index, recording.rendered, recording.loop);
    const std::vector<std::string> files = filesOf(recording.index);
    if (mapped.keyRange)
        for (const std::string& path : files)
            if (const std::string problem = rewriteKeyRange(path, mapped.keys.lo, mapped.keys.hi);
                !problem.empty())
                return observer.cannot("write", path, problem);
    if (plan.takes < 2)
        return dumpResult::written;
    // Its opening as the file holds it: the takes after it are judged against it.
    h8v2_sample sample;
    recordedWavReader reader;
    if (files.empty() || !reader.load(files.front(), &sample)) {
        observer.message("Cannot read back the recording of " + recording.label + " from \"" +
                         (files.empty() ? folder : files.front()) + "\".");
        return dumpResult::failed;
    }
    // A sink with nowhere to send its frames: the write serves to fill opening just as a recording
    // would. A file of one channel gives its left channel twice.
    teeSink nowhere({});
    openingSink keep(nowhere, opening);
    const float* const left = sample.channelData[0].data();
    keep.write(left, sample.channelData[1].empty() ? left : sample.channelData[1].data(),
               sample.frames);
    judgeTake(recording.index);
    return dumpResult::written;
}

// The instrument data must be set before close, and close must succeed before commit gives the
// file its final name. Resetting file at the end leaves abandon nothing to take away.
dumpResult wavOutput::closeFile(const mappedRecording& mapped) {
    chain.reset();
    writer.setInstrument(instrumentOf(mapped));
    if (!writer.close())
        return observer.cannot("write", file->finalPath(), writer.riff.failureText());
    if (!file->commit())
        return observer.cannot("write", file->finalPath(), file->error());
    observer.fileWritten(file->finalPath());
    file.reset();
    return dumpResult::written;
}

// The order matters: takes are written and judged first, then repeated ones dropped, then skipped
// keys covered by what remains, then takes numbered and velocities followed, since the instrument
// files are made from the finished map. The sample files go last, as the archives and the preview
// bank are made before that.
dumpResult wavOutput::finish() {
    float loudest = 0.0f;
    // kept has entries only under bank normalising; otherwise both loops pass over nothing. No
    // take may still be in progress here, because writeTake reaches abandon through beginFile, and
    // that would shorten kept while the second loop walks it.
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
    for (const outputFormat format : instrumentFormats)
        if (const dumpResult written = writeInstrument(format); written != dumpResult::written)
            return written;
    // A preview that fails is only remarked on: the dump itself still counts as written.
    if (!settings.previewBank.empty())
        if (const std::string error =
                writePreviewBank(settings.previewBank, settings, plan, map.recordings(), folder);
            !error.empty())
            observer.remark("The instrument made cannot be played here: " + error + ".");
    return onlyInArchives() ? removeArchivedFiles() : dumpResult::written;
}

// True when each format asked for packs its samples into an archive, so that the loose WAV files
// have no further use. An empty list of instrument formats leaves the main format to decide.
bool wavOutput::onlyInArchives() const {
    return settings.format == outputFormat::multisample && !settings.multisampleFolder &&
           std::ranges::all_of(instrumentFormats,
                               [](outputFormat f) { return f == outputFormat::multisample; });
}

dumpResult wavOutput::removeArchivedFiles() {
    for (const mappedRecording& m : map.recordings())
        for (const std::string& path : filesOf(m.recording)) {
            // remove returns false without an error for a file that is not there, and that is no
            // failure.
            std::error_code error;
            if (!std::filesystem::remove(path, error) && error)
                return observer.cannot("remove", path, error.message());
            observer.fileRemoved(path);
        }
    std::error_code ignored; // a folder that holds something else stays
    std::filesystem::remove(folder, ignored);
    return dumpResult::written;
}

// The recording's own file comes first whether or not it exists, and adopt relies on that. The
// release file is listed only if it is on disk, since not every recording has one.
std::vector<std::string> wavOutput::filesOf(std::size_t index) const {
    std::vector<std::string> files = {joinPath(folder, plan.wavFileName(index))};
    std::error_code ignored;
    if (const std::string release = joinPath(folder, plan.releaseFileName(index));
        writesReleaseSamples(settings) && std::filesystem::exists(release, ignored))
        files.push_back(release);
    return files;
}

wavInstrument wavOutput::instrumentOf(const mappedRecording& m) {
    wavInstrument instrument;
    instrument.rootKey = m.rootKey;
    // Without a key range of its own the recording keeps the defaults of wavInstrument.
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

// Reads one take back from the temporary file and writes its WAV with a gain reckoned from the
// loudest take of the bank.
dumpResult wavOutput::writeTake(const take& t, float loudest) {
    h8v2_sample sample;
    if (!readCapture(keptCaptures->stream(), t.offset, t.frames, sample)) {
        observer.message("Cannot read back a recording from \"" + keptCaptures->path() + "\".");
        return dumpResult::failed;
    }
    sample.sampleRate = static_cast<float>(settings.sampleRate);
    h8v2_sample probed;
    // The probed release starts where the take's own frames end, 8 bytes for each of them.
    if (t.probedFrames > 0 &&
        !readCapture(keptCaptures->stream(), t.offset + t.frames * 8, t.probedFrames, probed)) {
        observer.message("Cannot read back a recording from \"" + keptCaptures->path() + "\".");
        return dumpResult::failed;
    }
    return writeFile(t.index, sample, t.note, normalizingGain(settings, t.note.peak, loudest),
                     t.loop, // crossfaded already
                     t.probedFrames > 0 ? &probed : nullptr);
}

// Writes a recording held whole in memory, then its release sample if the map gives it one. The
// first file is closed and judged before the release is begun, because both use the same writer.
dumpResult wavOutput::writeFile(std::size_t index, const h8v2_sample& sample,
                                const renderedNote& note, double gain,
                                const std::optional<sustainLoop>& loop, const h8v2_sample* probed) {
    if (const dumpResult opened = beginFile(plan.wavFileName(index)); opened != dumpResult::written)
        return opened;
    chain = std::make_unique<fileChain>(writer, gain, opening, true);
    if (!chain->entry.write(sample.channelData[0].data(), sample.channelData[1].data(),
                            sample.frames) ||
        !chain->fading.finish())
        return observer.cannot("write", file->finalPath(), writer.riff.failureText());
    // The map is given the length of the sample written rather than the one the note reports.
    renderedNote asWritten = note;
    asWritten.frames = sample.frames;
    const mappedRecording& mapped = map.add(index, asWritten, loop);
    if (const dumpResult closed = closeFile(mapped); closed != dumpResult::written)
        return closed;
    judgeTake(index);
    if (!mapped.releaseSample)
        return dumpResult::written;
    // A probed release is a sample of its own and is used from its first frame; otherwise the
    // release is what follows the note-off in the recording.
    return probed ? writeRelease(mapped, *probed, 0, gain)
                  : writeRelease(mapped, sample, note.noteOffFrame, gain);
}

// Expects a note-off no later than the sample's end. It writes straight to the writer without a
// chain, so opening still holds the recording's own start.
dumpResult wavOutput::writeRelease(const mappedRecording& mapped, const h8v2_sample& sample,
                                   long long noteOffFrame, double gain) {
    if (const dumpResult opened = beginFile(plan.releaseFileName(mapped.recording));
        opened != dumpResult::written)
        return opened;
    // The release as the recording's own file has it (scaled, its end faded), from a little
    // before the note-off where the end fade starts earlier.
    const auto frames = static_cast<std::int32_t>(sample.frames - noteOffFrame);
    // For example, if the end fade were 128 frames, a sample of 1000 with its note-off at 950
    // would give frames = 50, from = min(950, 872) = 872 and skip = 78. The fade then runs over
    // the same 128 frames as in the recording's file, and the last 50 of them are written.
    const std::int32_t endFade = std::min(endFadeFrames, sample.frames);
    const std::int32_t from =
        std::min(static_cast<std::int32_t>(noteOffFrame), sample.frames - endFade);
    const auto skip = static_cast<std::size_t>(noteOffFrame - from);
    std::vector<float> tail[2];
    for (std::size_t c = 0; c < 2; ++c) {
        tail[c].assign(sample.channelData[c].begin() + from,
                       sample.channelData[c].begin() + sample.frames);
        for (float& value : tail[c])
            value = static_cast<float>(value * gain);
        fadeEnd(tail[c].data(), static_cast<int>(tail[c].size()));
        // It starts where the player's loop happens to be, not where the recording was: a
        // fade-in as short as a click keeps the join quiet.
        const std::int32_t fade = std::min(releaseFadeInFrames, frames);
        // The factor starts at 0 and rises evenly: over 256 frames it is 0.5 at frame 128 and
        // 255/256 at the last. A release shorter than that fades in over its whole length, and
        // with no frames the division is not reached.
        for (std::int32_t i = 0; i < fade; ++i)
            tail[c][skip + static_cast<std::size_t>(i)] *= static_cast<float>(i) / fade;
    }
    writer.writeFrames(tail[0].data() + skip, tail[1].data() + skip, frames);
    // The release keeps the keys and velocities of its recording but not the loop, whose positions
    // belong to the other file.
    mappedRecording unlooped = mapped;
    unlooped.loop.reset();
    return closeFile(unlooped);
}

// Compares the take in opening with those kept of the same program, note and layer. The takes of
// one note must come one after another, because a change of any of the three closes the group.
void wavOutput::judgeTake(std::size_t index) {
    if (plan.takes < 2)
        return;
    const plannedRecording& r = plan.recordings[index];
    if (r.programIndex != takes.program || r.note != takes.note || r.layer != takes.layer) {
        closeTakeGroup();
        takes = {r.programIndex, r.note, r.layer, {}, 0.0, 0};
    }
    double differences = 0.0;
    for (const std::vector<float>& other : takes.openings) {
        const takeLikeness likeness = compareTakes(other, opening);
        if (likeness.correlation > alikeCorrelation) {
            // Remembered by its index in the plan and deleted only in finish. Its opening is not
            // stored and the differences summed so far are thrown away, so the averages cover kept
            // takes alone.
            repeatedTakes.insert(index);
            return;
        }
        differences += likeness.differenceDb;
    }
    takes.differenceSum += differences;
    // Each kept take adds one pair for every take kept before it: three takes give 0 + 1 + 2 = 3
    // pairs.
    takes.pairs += static_cast<int>(takes.openings.size());
    takes.openings.push_back(opening);
}

// Notes the average difference between the group's takes under the note's file tag. A group with a
// single kept take has no pairs and leaves no entry, which also avoids dividing by zero.
void wavOutput::closeTakeGroup() {
    if (takes.pairs == 0)
        return;
    plannedRecording first;
    first.note = takes.note;
    first.layer = takes.layer;
    first.velocity = plan.layers[static_cast<std::size_t>(takes.layer)];
    takeSpreads.emplace_back(plan.fileTag(first), takes.differenceSum / takes.pairs);
    takes.pairs = 0;
}

dumpResult wavOutput::dropRepeatedTakes() {
    if (plan.takes < 2)
        return dumpResult::written;
    // The last group has no later take to close it, so it is closed here.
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
        observer.remark(text);
    }
    // The map decides what goes, asking about each later take; the indexes it returns are those of
    // the plan, as filesOf expects.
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
                return observer.cannot("remove", file, error.message());
            observer.fileRemoved(file);
        }
        ++droppedOf[plan.recordings[index].programIndex];
    }
    observer.remark(repeatedTakesText(droppedOf));
    return dumpResult::written;
}

// laterTakes is what one program would lose if every take after the first went: 10 notes, 2 layers
// and 3 takes make 10 * 2 * 2 = 40.
std::string wavOutput::repeatedTakesText(const std::map<int, int>& droppedOf) const {
    // Programs whose every later take went: their plugin plays a note alike every time.
    const auto laterTakes =
        static_cast<int>(plan.notes.size() * plan.layers.size()) * (plan.takes - 1);
    std::string where;
    bool everyTake = true;
    for (const auto& [program, count] : droppedOf) {
        // One program that lost fewer turns the whole remark into a count.
        everyTake = everyTake && count == laterTakes;
        where += (where.empty() ? " in " : ", ") + plan.programLabel(program);
    }
    // With every program affected, naming them adds nothing.
    if (droppedOf.size() == plan.programs.size())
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
    // These indexes count the map's recordings, not the plan's; m.recording leads back to the
    // plan. The files were closed with their earlier range, so it is rewritten in place.
    for (const std::size_t changed : map.coverSkippedKeys()) {
        const mappedRecording& m = map.recordings()[changed];
        for (const std::string& path : filesOf(m.recording))
            if (const std::string problem = rewriteKeyRange(path, m.keys.lo, m.keys.hi);
                !problem.empty())
                return observer.cannot("write", path, problem);
    }
    return dumpResult::written;
}

dumpResult wavOutput::writeInstrument(outputFormat format) {
    const dumpSettings own = withFormat(settings, format);
    const std::vector<std::string> files = plan.instrumentFiles(own);
    if (!instrumentPerProgram(own))
        return writeInstrumentFile(own, files.front(), map.recordings(), own.outBaseName);
    // A file for each program, so that one key plays one program; the samples stay shared.
    for (std::size_t p = 0; p < files.size(); ++p) {
        // files and plan.programs run in step, so p serves as the program index of both.
        std::vector<mappedRecording> regions;
        for (const mappedRecording& r : map.recordings())
            if (r.programIndex == static_cast<int>(p))
                regions.push_back(r);
        if (regions.empty())
            continue; // every recording of the program was skipped
        if (const dumpResult written =
                writeInstrumentFile(own, files[p], regions, plan.programs[p].baseName);
            written != dumpResult::written)
            return written;
    }
    return dumpResult::written;
}

std::string wavOutput::instrumentText(const dumpSettings& own,
                                      const std::vector<mappedRecording>& regions,
                                      const std::string& title) const {
    // -1 tells the text makers that no keyswitches are used.
    const int firstSwitch = programsBehindSwitches(own) ? own.keyswitchFirst : -1;
    switch (own.format) {
    case outputFormat::decentSampler:
        return dspresetText(plan, regions, own.outBaseName, title, own.texts, firstSwitch);
    case outputFormat::multisample:
        return multisampleText(plan, regions, title, own.texts);
    case outputFormat::mpcKeygroup:
        return xpmText(plan, regions, title);
    default:
        return sfzText(plan, regions, own.outBaseName, own.texts, firstSwitch);
    }
}

dumpResult wavOutput::writeInstrumentFile(const dumpSettings& own, const std::string& path,
                                          const std::vector<mappedRecording>& regions,
                                          const std::string& title) {
    const std::string text = instrumentText(own, regions, title);
    if (own.format == outputFormat::multisample && !own.multisampleFolder) {
        std::vector<std::string> samples;
        for (const mappedRecording& r : regions)
            samples.push_back(joinPath(folder, plan.wavFileName(r.recording)));
        // The archive is made from the WAV files on disk, so they must be closed by now and not
        // yet removed.
        if (const std::string problem = writeMultisampleArchive(path, text, samples);
            !problem.empty())
            return observer.cannot("write", path, problem);
        observer.fileWritten(path);
        return dumpResult::written;
    }
    const std::filesystem::path where(path);
    stagedFile staged(where.parent_path().string(), where.filename().string());
    if (!staged.isReady())
        return observer.cannot("create", staged.finalPath(), staged.error());
    std::FILE* const out = std::fopen(staged.stagingPath().c_str(), "wb");
    if (!out)
        return observer.cannot("create", staged.finalPath(), systemErrorText(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // errno is saved because fclose may change it. fclose comes first in the test below so that
    // the file is closed even after a failed write, and because buffered text may fail to reach
    // the disk only then.
    const int writeError = errno;
    if (std::fclose(out) != 0 || !written)
        return observer.cannot("write", staged.finalPath(),
                               systemErrorText(written ? errno : writeError));
    if (!staged.commit())
        return observer.cannot("write", staged.finalPath(), staged.error());
    observer.fileWritten(staged.finalPath());
    return dumpResult::written;
}

} // namespace kelvanorix
