/*
 * Takes the recordings of a plan one at a time, by playing the plugin in this process or by
 * fetching finished captures from a pool of workers, and gathers what the closing summary names.
 * After start(), a recording is made by capture() or record(), and prepare() and finished() work
 * on what came out of it. The label in current ties these steps together: it is set before a
 * recording is made and read by note() and prepare(), so one recording has to be dealt with before
 * the next is begun. Results are kept by the recording's index in the plan, and the lists are
 * worked out from them on request.
 */
#include "dump/dumpContext.h"

#include "analysis/dcFilter.h"
#include "analysis/heldDecay.h"
#include "kernel/machineHost.h"
#include "kernel/sampleRoutines.h"
#include "platform/temporaryFile.h"
#include "record/flush.h"
#include "record/frameSink.h"
#include "record/normalizing.h"
#include "record/recordingOutline.h"
#include "record/releaseNeighbours.h"
#include "record/releaseProbe.h"
#include "record/velocityProbe.h"
#include "record/warmUp.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvanorix {

dumpContext::dumpContext(const dumpSettings& settings, const dumpPlan& plan, machineHost& host,
                         machineBody& machine, dumpObserver& observer, spareWorkers* spares)
    : settings(settings), plan(plan), observer(observer), host(host), machine(machine),
      renderer(machine, settings, observer), cutAtMaximum(plan.recordings.size(), false),
      gaveUndefined(plan.recordings.size(), false), failedBlocks(plan.recordings.size(), false),
      releases(plan.recordings.size(), 0.0), loopSeconds(plan.recordings.size(), 0.0),
      sounded(plan.recordings.size(), false) {
    // Whether a pool exists is what the other methods test to choose between workers and the
    // machine here, so it is settled once and for all at this point.
    if (!settings.workerProgram.empty())
        pool =
            std::make_unique<workerPool>(settings, plan, observer, machine.currentProgram, spares);
}

dumpContext::~dumpContext() = default;

// Books a recording without playing it. It runs the same two steps as a fresh one, but with an
// empty outline, as there are no samples here to draw one from.
void dumpContext::resumed(std::size_t index, const renderedNote& rendered,
                          const std::optional<sustainLoop>& loop) {
    // Set first, because note() files the recording under this label.
    current = plan.describe(plan.recordings[index]);
    note(index, rendered);
    finished(index, rendered, recordingOutline(), loop);
}

void dumpContext::passOver(const std::vector<bool>& made) {
    if (pool)
        pool->passOver(made);
}

bool dumpContext::start() {
    if (!pool)
        return giveSound();
    if (pool->start())
        return true;
    // A pool that was stopped gives no message, though start() still returns false; stoppedEarly()
    // tells the two cases apart.
    if (!pool->wasStopped())
        observer.message(pool->failure());
    return false;
}

bool dumpContext::giveSound() {
    // An empty string means the sound was taken; any other text is the reason it was refused.
    const std::string refused = sound.give(settings, machine);
    if (!refused.empty())
        observer.message(refused);
    return refused.empty();
}

capturedRecording dumpContext::capture(std::size_t index) {
    current = plan.describe(plan.recordings[index]);
    if (pool) {
        capturedRecording taken = pool->take(index);
        // captureHere() calls note() itself, so a capture is noted once on either path.
        note(index, taken.note);
        return taken;
    }
    return captureHere(index);
}

// Plays a recording up to three times to get one without dropouts. With retakeDropouts set,
// spoiled takes 1 and 2 are thrown away; take 3 is kept as it is and listed in dropped if it is
// spoiled too. Only the take that is kept reaches note(), so discarded ones leave nothing in the
// lists.
capturedRecording dumpContext::captureHere(std::size_t index) {
    constexpr int mostTakes = 3;
    for (int take = 1;; ++take) {
        // A new file for each take, so the frames of a spoiled one cannot stand before those of
        // the next.
        auto file = std::make_unique<temporaryFile>();
        if (!file->isOpen())
            return {{noteOutcome::sinkFailed, 0.0f, 0}, nullptr, "no temporary file could be made"};
        captureSink sink(file->stream());
        const renderedNote rendered = recordTake(index, sink);
        // Only a take that ran to its end counts as spoiled. One that failed in another way is
        // returned at once, as dropouts are not what went wrong with it.
        const bool spoiled =
            rendered.dropouts > 0 && (rendered.outcome == noteOutcome::finished ||
                                      rendered.outcome == noteOutcome::cutAtMaximum);
        if (!spoiled || !settings.retakeDropouts || take == mostTakes) {
            note(index, rendered);
            if (spoiled)
                dropped.add(current);
            return {rendered, std::move(file), sink.failureText()};
        }
        // Clears what the spoiled take left sounding before the note is played again.
        flush();
    }
}

bool dumpContext::stoppedEarly() const {
    return pool && pool->wasStopped();
}

bool dumpContext::nothingRecorded() const {
    return pool && pool->skippedRecordings().size() == plan.recordings.size();
}

recordingList dumpContext::skippedRecordings() const {
    recordingList skipped;
    if (pool)
        for (const std::string& label : pool->skippedRecordings())
            skipped.add(label);
    return skipped;
}

// One recording that sounded is enough to mark its whole program.
std::vector<bool> dumpContext::programsSounded() const {
    std::vector<bool> programSounded(plan.programs.size(), false);
    for (std::size_t i = 0; i < sounded.size(); ++i)
        if (sounded[i])
            programSounded[static_cast<std::size_t>(plan.recordings[i].programIndex)] = true;
    return programSounded;
}

// Names single recordings only where their program sounded elsewhere. If all three recordings of a
// program are silent, none is listed here and soundlessPrograms() names the program once; if one
// of them sounds, the other two are listed here.
recordingList dumpContext::unsoundRecordings() const {
    const std::vector<bool> programSounded = programsSounded();
    recordingList list;
    for (const auto& [index, label] : unsound)
        if (programSounded[static_cast<std::size_t>(plan.recordings[index].programIndex)])
            list.add(label);
    return list;
}

recordingList dumpContext::soundlessPrograms() const {
    const std::vector<bool> programSounded = programsSounded();
    // Keeps a program with several silent recordings from being listed more than once.
    std::vector<bool> named(plan.programs.size(), false);
    recordingList soundless;
    for (const auto& entry : unsound) {
        const auto program = static_cast<std::size_t>(plan.recordings[entry.first].programIndex);
        if (!programSounded[program] && !named[program]) {
            named[program] = true;
            soundless.add(plan.programLabel(static_cast<int>(program)));
        }
    }
    return soundless;
}

bool dumpContext::nothingSounded() const {
    return std::find(sounded.begin(), sounded.end(), true) == sounded.end();
}

std::string dumpContext::failure() const {
    return pool ? pool->failure() : std::string();
}

// Writes straight to the caller's sink, so there is no second try after dropouts: the frames have
// already been passed on.
renderedNote dumpContext::record(std::size_t index, frameSink& sink) {
    const renderedNote rendered = recordTake(index, sink);
    note(index, rendered);
    return rendered;
}

renderedNote dumpContext::recordTake(std::size_t index, frameSink& sink) {
    const plannedRecording& r = plan.recordings[index];
    if (r.programIndex != programIndex) {
        const int number = plan.programs[static_cast<std::size_t>(r.programIndex)].number;
        // A negative number means there is no program to select, and the machine stays as it is.
        if (number >= 0) {
            machine.setProgram(number);
            sound.applyAfterProgramChange(machine); // took the whole sound at the start
        }
        // Before the first recording no earlier program can still be sounding, so there is nothing
        // to flush.
        if (programIndex >= 0)
            flush();
        programIndex = r.programIndex;
    }
    current = plan.describe(r); // what a failure from here on names
    // Done once for the context, and after the program change, so that the first recording's own
    // program is what gets warmed up.
    if (!warmedUp && settings.warmUp) {
        warmUp(host, r.note, r.velocity, settings.silentGap);
        warmedUp = true;
    }
    if (r.take > 0)
        preRoll(host, r.note, r.velocity, r.take, settings.silentGap);
    dumpProgress place;
    place.index = static_cast<int>(index);
    place.count = static_cast<int>(plan.recordings.size());
    place.note = r.note;
    place.label = current;
    place.program = plan.programLabel(r.programIndex);
    renderedNote rendered = renderer.render(r.note, r.velocity, sink, place);
    if (probesRelease(settings, r.take, rendered)) {
        // The probe plays the note again, so the recording's remains must be gone first.
        flushMachine(host, settings.silentGap);
        place.frames = rendered.frames;
        // With release samples its sound after its key-up follows the recording in the capture.
        const probedRelease probed =
            probeRelease(machine, settings, observer, r.note, r.velocity, place,
                         writesReleaseSamples(settings) ? &sink : nullptr);
        rendered.probedReleaseSeconds = probed.seconds;
        rendered.probedReleaseFrames = probed.frames;
        // Part of the release is missing from the sink, so the recording no longer counts as
        // finished; this also skips the velocity probe below.
        if (!probed.keptWhole)
            rendered.outcome = noteOutcome::sinkFailed;
    }
    if (r.probes && (rendered.outcome == noteOutcome::finished ||
                     rendered.outcome == noteOutcome::cutAtMaximum)) {
        // The levels are measured from further notes, which must not overlap the one just played.
        flushMachine(host, settings.silentGap);
        probeVelocities(host, r.note, plan.probedVelocities, settings.keyDownMs,
                        settings.sampleRate, rendered.velocityLevels);
    }
    return rendered;
}

// Must come before finished(), which reads the flags set here. A recording can land in several of
// these lists at once.
void dumpContext::note(std::size_t index, const renderedNote& rendered) {
    if (rendered.outcome == noteOutcome::cutAtMaximum) {
        cut.add(current);
        cutAtMaximum[index] = true;
    }
    if (rendered.inputClipped)
        inputClipped.add(current);
    if (rendered.replaced > 0) {
        undefined.add(current);
        gaveUndefined[index] = true;
    }
    if (rendered.failedBlocks > 0) {
        failedToProcess.add(current);
        failedBlocks[index] = true;
    }
}

void dumpContext::flush() {
    if (!pool) // a worker flushes its own plugin
        flushMachine(host, settings.silentGap);
}

// Changes the sample in place and returns the loop to hand on to finished(). The offset is removed
// first, so the loop is sought and crossfaded in the samples as they will stay.
std::optional<sustainLoop> dumpContext::prepare(h8v2_sample& sample, int note,
                                                const renderedNote& rendered) {
    if (settings.removeDc)
        for (std::vector<float>& channel : sample.channelData)
            removeDcOffset(channel.data(), sample.frames, settings.sampleRate);
    if (!settings.findLoops)
        return std::nullopt;
    // The key-up can lie beyond the end of the sample: with noteOffFrame 96000 and 90000 frames,
    // held is 90000.
    const auto held =
        static_cast<std::int32_t>(std::min<long long>(sample.frames, rendered.noteOffFrame));
    const float* const left = sample.channelData[0].data();
    const float* const right = sample.channelData[1].data();
    const double period = notePeriod(note, settings.sampleRate);
    std::optional<sustainLoop> found =
        loopFinder::find(left, right, sample.frames, held, period, settings.sampleRate);
    // The second search runs only for a note that was still sustaining, and its loops are listed
    // in forced.
    if (!found && rendered.sustained) {
        found =
            loopFinder::findAnyway(left, right, sample.frames, held, period, settings.sampleRate);
        if (found)
            forced.add(current);
    }
    if (found) {
        // Both channels are faded over the same loop, which keeps them in step.
        for (std::vector<float>& channel : sample.channelData)
            loopFinder::crossfade(channel.data(), *found);
        sample.loopStart = found->start;
        sample.loopEnd = found->end;
    }
    return found;
}

// Measures from the moment the release probe lets go of its key to the recording's own key-up, the
// latter held within the sample.
double dumpContext::heldDecayOf(const h8v2_sample& sample, const renderedNote& rendered) const {
    const auto probeKeyUp = static_cast<long long>(
        std::lround(framesOf(releaseProbeMilliseconds, settings.sampleRate)));
    const long long keyUp = std::min<long long>(rendered.noteOffFrame, sample.frames);
    return heldDecay(sample.channelData[0].data(), sample.channelData[1].data(), probeKeyUp, keyUp,
                     settings.sampleRate);
}

std::vector<std::string> dumpContext::farReleases() const {
    return kelvanorix::farReleases(plan, releases);
}

std::vector<std::string> dumpContext::farLoops() const {
    return kelvanorix::farLoops(plan, loopSeconds);
}

// A peak above 1.0 is harmless if it is scaled or stored as float, and the latter needs both the
// sample setting and a file format that holds floats. A peak of 1.2 in float32 gives false, but
// true if the format has no float samples and normalizing is off.
bool dumpContext::clips(float peak) const {
    const bool floating =
        settings.samples == sampleFormat::float32 && factsOf(settings.format).floatSamples;
    return settings.normalize == normalization::off && !floating && peak > 1.0f;
}

void dumpContext::finished(std::size_t index, recordingReport& report) {
    report.index = static_cast<int>(index);
    loudest = std::max(loudest, report.peak);
    // With bank normalizing writtenPeak is left alone here; loudest gathers the highest peak over
    // the recordings.
    if (settings.normalize != normalization::bank)
        report.writtenPeak =
            static_cast<float>(report.peak * normalizingGain(settings, report.peak, report.peak));
    if (report.clipped)
        clipped.add(report.label);
    if (report.peak <= levelOf(silentPeakDb))
        silent.add(report.label);
    // A note with a block the plugin failed is named as such, not again as one that came out
    // silent.
    const bool unheard = report.peak <= levelOf(silentPeakDb) || gaveUndefined[index];
    if (unheard && !failedBlocks[index])
        unsound.emplace(index, report.label);
    // A recording with a failed block is neither unsound nor sounded, so it cannot vouch for its
    // program.
    sounded[index] = !unheard && !failedBlocks[index];
    // The last outline column is measured against the recording's own peak, so quiet and loud
    // notes are judged alike. Notes cut at the maximum are already listed in cut.
    if (settings.detectNoteEnd && !report.outline.empty() && !cutAtMaximum[index] &&
        report.outline.back() > report.peak * levelOf(tailFloorDb))
        tails.add(report.label);
    if (settings.findLoops && !report.looped)
        unlooped.add(report.label);
    if (report.dcOffset > levelOf(dcReportDb)) {
        char level[32];
        // An offset of 0.01 is written as -40.0 dBFS.
        std::snprintf(level, sizeof level, " (%.1f dBFS)", 20.0 * std::log10(report.dcOffset));
        offsets.add(report.label + level);
    }
    observer.recorded(report);
}

void dumpContext::finished(std::size_t index, const renderedNote& rendered,
                           const recordingOutline& outline,
                           const std::optional<sustainLoop>& loop) {
    recordingReport report;
    releases[index] = zoneReleaseSeconds(rendered, loop.has_value(), settings.sampleRate);
    // A loop of 24000 frames at 48000 Hz is 0.5 seconds; without a loop the entry is 0.
    loopSeconds[index] =
        loop ? static_cast<double>(loop->end - loop->start) / settings.sampleRate : 0.0;
    report.label = inProgress();
    report.frames = rendered.frames;
    report.peak = rendered.peak;
    report.noteOffFrame = rendered.noteOffFrame;
    report.clipped = clips(rendered.peak);
    report.inputClipped = rendered.inputClipped;
    report.outline = outline.columns(recordingReport::outlineColumns);
    report.dcOffset = outline.dcOffset();
    report.looped = loop.has_value();
    if (loop) {
        report.loopStart = loop->start;
        report.loopEnd = loop->end;
    }
    finished(index, report);
}

void dumpContext::finished(std::size_t index, const h8v2_sample& sample,
                           const renderedNote& rendered, const std::optional<sustainLoop>& loop) {
    // A copy, so that the report gives the sample's present length while the caller's note keeps
    // the rendered one.
    renderedNote whole = rendered;
    whole.frames = sample.frames;
    finished(index, whole, recordingOutline::of(sample), loop);
}

} // namespace kelvanorix
