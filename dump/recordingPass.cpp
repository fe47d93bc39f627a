/*
 * Drives a dump from its plan to finished outputs. run begins the outputs, lets findMade mark what
 * an earlier dump left, then walks the plan in order, sending each index to adopt or to one of
 * three recording routes, and ends with finish and closeRecord. The routes differ in how frames
 * reach the outputs, but on success all meet in deliver, which calls accept and then remember. The
 * vector opened ties them together: it holds the sinks of the current recording, so that deliver
 * can tell whose sink failed. A result other than written ends the pass at once, and the
 * destructor abandons what is open.
 */
#include "dump/recordingPass.h"

#include "dump/dumpContext.h"
#include "dump/finishedRecordings.h"
#include "platform/temporaryFile.h"
#include "record/captureFile.h"
#include "record/frameSink.h"
#include "record/recordingOutline.h"
#include "soundfont/h8v2_sample.h"

#include <optional>

namespace kelvanorix {

// dump and outputs are kept by reference and record by pointer, so all three must outlive the
// pass; the destructor still calls the outputs.
recordingPass::recordingPass(dumpContext& dump, std::vector<std::unique_ptr<outputSink>>& outputs,
                             finishedRecordings* record)
    : dump(dump), outputs(outputs), record(record), made(dump.plan.recordings.size(), false),
      opened(outputs.size(), nullptr) {}

recordingPass::~recordingPass() {
    // Runs after a successful run too, so an output's abandon must leave finished files alone.
    abandonAll();
}

dumpResult recordingPass::run() {
    // Outputs begin before the record is touched or a note is played, so one that cannot start
    // costs no recording time.
    for (const auto& output : outputs)
        if (const dumpResult begun = output->begin(); begun != dumpResult::written)
            return begun;
    std::map<std::size_t, finishedRecordings::entry> earlier;
    if (const dumpResult found = findMade(earlier); found != dumpResult::written)
        return found;
    const bool recordsMore = dump.settings.resume != resumption::writeMade;
    const std::size_t count = dump.plan.recordings.size();
    for (std::size_t index = 0; index < count; ++index) {
        if (made[index]) {
            const finishedRecordings::entry& e = earlier.at(index);
            // No whole sample goes along, as the outputs adopt from their files; the label stays
            // empty until adopt has told dump which recording this is.
            finishedRecording recording{index, e.note, e.loop, nullptr, ""};
            if (const dumpResult taken = adopt(recording); taken != dumpResult::written)
                return taken;
            continue;
        }
        if (!recordsMore)
            continue; // left to its neighbours, as a note the plugin failed on is
        // The recording before it was made by an earlier dump, after which this dump's plugin
        // had the flush it gets after every note, or none: it meets the plugin as it would have.
        if (index > 0 && made[index - 1] && flushesAfterEachNote(dump.settings))
            dump.flush();
        // Preparing comes first in the choice: a recording that must be seen whole takes
        // recordWhole even when workers play it, since dump.capture serves both cases.
        const dumpResult result = dump.preparesRecordings() ? recordWhole(index)
                                  : dump.inWorkers()        ? takeFromWorker(index)
                                                            : recordStreaming(index);
        if (result != dumpResult::written)
            return result;
        // A skipped note also comes back as written, so it gets its flush like a recorded one.
        // With recordings 0 and 1 taken from files and 2 recorded, there is one flush before 2 and
        // one after it.
        if (flushesAfterEachNote(dump.settings))
            dump.flush();
    }
    // Leaving before finish means that no output is completed; the destructor abandons them.
    if (dump.nothingRecorded())
        return dumpResult::failed; // the plugin failed on every note: no instrument of nothing
    // The loop's last index is count - 1, so this extra report, with index equal to count, is what
    // shows the dump as complete.
    dumpProgress done;
    done.index = done.count = static_cast<int>(count);
    dump.observer.progress(done);
    for (const auto& output : outputs)
        if (const dumpResult finished = output->finish(); finished != dumpResult::written)
            return finished;
    // Comes after every finish has succeeded: if one fails, the record is neither forgotten nor
    // refreshed here.
    closeRecord();
    return dumpResult::written;
}

dumpResult recordingPass::findMade(std::map<std::size_t, finishedRecordings::entry>& earlier) {
    if (!record) {
        if (dump.settings.resume == resumption::recordRest)
            dump.observer.remark("A bank holds its recordings inside it, and WAV files "
                                 "normalised as a whole bank wait for the last: such a dump "
                                 "cannot take recordings again, and records every note.");
        // Without a record, recordRest goes on after its remark and records everything, but
        // writeMade has nothing to work from and fails.
        return dump.settings.resume == resumption::writeMade ? nothingMade() : dumpResult::written;
    }
    // With resumption::none, earlier stays empty, so nothing is marked as made and the record
    // begins with no entries.
    if (dump.settings.resume != resumption::none)
        earlier = record->made();
    if (dump.settings.resume == resumption::writeMade && earlier.empty())
        return nothingMade();
    // run looks up earlier.at(index) wherever made is set, so the two must name the same indexes.
    for (const auto& [index, e] : earlier)
        made[index] = true;
    madeCount = earlier.size();
    dump.passOver(made);
    if (madeCount > 0)
        dump.observer.remark(std::to_string(madeCount) + " of the " + std::to_string(made.size()) +
                             " recordings were finished by an earlier dump and are taken as "
                             "their files hold them.");
    // Failing to keep the record costs only the chance to resume, so it is a remark and the dump
    // goes on.
    if (const std::string problem = record->begin(earlier); !problem.empty())
        dump.observer.remark("The recordings finished cannot be noted in \"" + record->path() +
                             "\" (" + problem + "), so a stopped dump would start again.");
    return dumpResult::written;
}

dumpResult recordingPass::nothingMade() {
    dump.observer.message("No recordings of this dump are in \"" + dump.settings.outDirectory +
                          "\" to write the instrument from.");
    return dumpResult::failed;
}

dumpResult recordingPass::adopt(const finishedRecording& recording) {
    // Must come before inProgress is asked for the label below, so that the label names this
    // recording.
    dump.resumed(recording.index, recording.rendered, recording.loop);
    finishedRecording taken = recording;
    taken.label = dump.inProgress();
    for (const auto& output : outputs)
        if (output->wants(recording.index))
            if (const dumpResult adopted = output->adopt(taken); adopted != dumpResult::written)
                return adopted;
    return dumpResult::written;
}

void recordingPass::remember(const finishedRecording& recording) {
    if (!record)
        return;
    // A copy, so that the recording itself stays as the outputs got it. One read back whole is
    // noted with the length of its sample, which is what the outputs were handed, not with the
    // length first rendered.
    renderedNote asTaken = recording.rendered;
    if (recording.whole)
        asTaken.frames = recording.whole->frames;
    std::vector<std::string> files;
    for (const auto& output : outputs)
        if (output->wants(recording.index))
            for (const std::string& file : output->filesOf(recording.index))
                files.push_back(file);
    if (const std::string problem = record->add(recording.index, asTaken, recording.loop, files);
        !problem.empty())
        dump.observer.remark("The recording of " + recording.label +
                             " cannot be noted as finished (" + problem +
                             "): a later dump records it again.");
}

void recordingPass::closeRecord() {
    if (!record)
        return;
    // Skipped notes are never added to the record, so with 60 of 61 recordings noted it is kept,
    // and a later dump can try the last one again.
    if (record->size() == made.size()) {
        record->forget();
        return;
    }
    if (dump.settings.resume == resumption::writeMade)
        dump.observer.remark("The instrument holds the " + std::to_string(record->size()) +
                             " of its " + std::to_string(made.size()) +
                             " recordings made; a dump of the same settings into this folder "
                             "can record the rest.");
    if (const std::string problem = record->refresh(); !problem.empty())
        dump.observer.remark("The recordings finished cannot be noted in \"" + record->path() +
                             "\" (" + problem + ").");
}

namespace {

// What a capture's outcome means for the dump: stopped, skipped (written, with skipped set) or
// a capture that could not be written (failed, with the user told).
dumpResult outcomeOf(const capturedRecording& captured, dumpObserver& observer, bool& skipped) {
    const renderedNote& rendered = captured.note;
    skipped = rendered.outcome == noteOutcome::skipped;
    if (rendered.outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    // Tested before the capture is looked at, so a skipped note that has none is not reported as a
    // write failure.
    if (skipped)
        return dumpResult::written;
    // The capture may be null here, which is why its path is used only when there is one.
    if (rendered.outcome == noteOutcome::sinkFailed || !captured.capture)
        return observer.cannot("write",
                               captured.capture ? captured.capture->path() : "a temporary file",
                               captured.problem);
    return dumpResult::written;
}

} // namespace

dumpResult recordingPass::recordWhole(std::size_t index) {
    const capturedRecording captured = dump.capture(index);
    bool skipped = false;
    if (const dumpResult taken = outcomeOf(captured, dump.observer, skipped);
        taken != dumpResult::written || skipped)
        return taken; // a skipped recording: the dump goes on without it
    renderedNote rendered = captured.note;
    h8v2_sample sample;
    h8v2_sample probed; // the release probe's sound from its key-up on, after the recording
    std::FILE* const stream = captured.capture->stream();
    const long long frames = rendered.probedReleaseFrames;
    // A frame takes 8 bytes, a 32-bit float for each of two channels, and the probe's frames
    // follow the recording's own. With 1000 rendered frames the probe starts at byte 8000. Without
    // a probe the capture is read to its end.
    if (frames > 0 ? !readCapture(stream, 0, rendered.frames, sample) ||
                         !readCapture(stream, rendered.frames * 8, frames, probed)
                   : !readCapture(stream, sample)) {
        dump.observer.message("Cannot read back the recording of " + dump.inProgress() +
                              " from \"" + captured.capture->path() + "\".");
        return dumpResult::failed;
    }
    // The capture is read as bare frames, so the rate has to come from the settings, before
    // anything is measured or prepared.
    sample.sampleRate = static_cast<float>(dump.settings.sampleRate);
    probed.sampleRate = sample.sampleRate;
    if (frames > 0) // measured before a loop's crossfade changes the held part
        rendered.heldDecay = dump.heldDecayOf(sample, rendered);
    const std::optional<sustainLoop> loop =
        dump.prepare(sample, dump.plan.recordings[index].note, rendered);
    dump.finished(index, sample, rendered, loop);
    // sample and probed are locals lent by pointer: outputs may use them until deliver returns,
    // and must copy what they need later.
    finishedRecording recording{index,   rendered,          loop,
                                &sample, dump.inProgress(), frames > 0 ? &probed : nullptr};
    opened.assign(outputs.size(), nullptr);
    return deliver(recording);
}

dumpResult recordingPass::recordStreaming(std::size_t index) {
    recordingOutline outline;
    // The frames are not kept in memory on this route, so the outline listens along and gives
    // dump.finished what it needs.
    std::vector<frameSink*> sinks = {&outline};
    std::vector<outputSink*> waiting;
    // The peak is not known yet, hence the null; an output that gives no sink for now lands in
    // waiting.
    if (const dumpResult begun = openOutputs(index, nullptr, sinks, &waiting);
        begun != dumpResult::written)
        return begun;
    std::unique_ptr<temporaryFile> capture;
    // Declared outside the block because the tee keeps a pointer to it while the plugin plays.
    std::optional<captureSink> captureInto;
    if (!waiting.empty()) {
        capture = std::make_unique<temporaryFile>();
        if (!capture->isOpen())
            return dump.observer.cannot("create", "a temporary file",
                                        "no temporary file could be made");
        sinks.push_back(&captureInto.emplace(capture->stream()));
    }
    teeSink tee(std::move(sinks));
    // Braces evaluate their values from left to right, so inProgress is asked after record has run
    // and names this recording.
    finishedRecording recording{index, dump.record(index, tee), std::nullopt, nullptr,
                                dump.inProgress()};
    const noteOutcome outcome = recording.rendered.outcome;
    if (outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    if (outcome == noteOutcome::skipped) {
        // The opened sinks may already hold part of the note, so it is dropped before the next
        // recording opens them again.
        abandonAll();
        return dumpResult::written;
    }
    if (outcome == noteOutcome::sinkFailed) {
        // The capture belongs to no output, so its failure is told here; a failed output sink is
        // left to its own output, through deliver.
        if (captureInto && tee.failed() == &*captureInto)
            return dump.observer.cannot("write", capture->path(), captureInto->failureText());
        return deliver(recording, tee.failed());
    }
    dump.finished(index, recording.rendered, outline);
    for (outputSink* const output : waiting) {
        frameSink* into = nullptr;
        // The second open passes the finished note, whose peak is now known. An output that still
        // gives no sink needs no frames pushed and is passed over.
        if (const dumpResult begun = output->open(index, &recording.rendered, into);
            begun != dumpResult::written)
            return begun;
        if (!into || copyCapture(capture->stream(), *into))
            continue;
        // copyCapture fails for reading and for writing alike; a sink without failure text means
        // that the reading went wrong.
        if (into->failureText().empty()) {
            dump.observer.message("Cannot read back the recording of " + dump.inProgress() +
                                  " from \"" + capture->path() + "\".");
            return dumpResult::failed;
        }
        recording.rendered.outcome = noteOutcome::sinkFailed;
        // Goes straight to the output, since opened holds only the sinks of the first open and
        // deliver could not match this one.
        return output->accept(recording);
    }
    return deliver(recording);
}

dumpResult recordingPass::takeFromWorker(std::size_t index) {
    const capturedRecording captured = dump.capture(index);
    bool skipped = false;
    if (const dumpResult taken = outcomeOf(captured, dump.observer, skipped);
        taken != dumpResult::written || skipped)
        return taken;
    recordingOutline outline;
    std::vector<frameSink*> sinks = {&outline};
    // The worker's note is complete, so its peak is passed at once and no waiting list is needed.
    if (const dumpResult begun = openOutputs(index, &captured.note, sinks);
        begun != dumpResult::written)
        return begun;
    teeSink tee(std::move(sinks));
    finishedRecording recording{index, captured.note, std::nullopt, nullptr, dump.inProgress()};
    if (!copyCapture(captured.capture->stream(), tee)) {
        // A failed sink in the tee means that an output could not write; none means that the
        // capture could not be read.
        if (tee.failed()) {
            recording.rendered.outcome = noteOutcome::sinkFailed;
            return deliver(recording, tee.failed());
        }
        dump.observer.message("Cannot read back the recording of " + dump.inProgress() +
                              " from \"" + captured.capture->path() + "\".");
        return dumpResult::failed;
    }
    dump.finished(index, recording.rendered, outline);
    return deliver(recording);
}

dumpResult recordingPass::openOutputs(std::size_t index, const renderedNote* known,
                                      std::vector<frameSink*>& sinks,
                                      std::vector<outputSink*>* waiting) {
    // Cleared for each recording, so that a sink left from the one before cannot be taken for the
    // failed one in deliver.
    opened.assign(outputs.size(), nullptr);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputSink& output = *outputs[i];
        if (!output.wants(index))
            continue;
        if (const dumpResult begun = output.open(index, known, opened[i]);
            begun != dumpResult::written)
            return begun;
        if (opened[i])
            sinks.push_back(opened[i]);
        else if (waiting)
            waiting->push_back(&output);
    }
    return dumpResult::written;
}

dumpResult recordingPass::deliver(finishedRecording& recording, const frameSink* failedSink) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputSink& output = *outputs[i];
        if (!output.wants(recording.index))
            continue;
        if (failedSink && opened[i] != failedSink) {
            output.abandon();
            continue;
        }
        // After a sink failure only its owner gets here, with the outcome sinkFailed set by the
        // caller, so the user gets one explanation.
        if (const dumpResult accepted = output.accept(recording); accepted != dumpResult::written)
            return accepted;
    }
    // The pass fails whatever the owner's accept answered.
    if (failedSink)
        return dumpResult::failed;
    // Reached only when every output that wants the recording has accepted it, so the record never
    // notes one that an output turned down.
    remember(recording);
    return dumpResult::written;
}

void recordingPass::abandonAll() {
    for (const auto& output : outputs)
        output->abandon();
}

} // namespace kelvanorix
