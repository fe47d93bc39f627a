#pragma once

#include "analysis/loopFinder.h"
#include "record/dumpObserver.h"
#include "record/dumpPlan.h"
#include "record/dumpResult.h"
#include "record/dumpSettings.h"
#include "record/noteRenderer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

class frameSink;
class h8v2_sample;

// A recording of the plan, complete and finished by the engine (DC removed, looped, reported),
// as it is handed to every output.
struct finishedRecording {
    std::size_t index = 0;
    renderedNote rendered; // as the plugin played it: its peak, its note-off, its length
    std::optional<sustainLoop> loop;
    // The recording read back whole, looped and crossfaded; null when its frames went into what
    // the output's open gave.
    const h8v2_sample* whole = nullptr;
    std::string label; // as the user reads it: "C-4 v80"
    // With release samples, the release probe's sound from its key-up on, which is its release
    // sample (renderedNote::probedReleaseFrames); null otherwise.
    const h8v2_sample* probedRelease = nullptr;
};

// One output of a dump: a bank, or WAV files with the instrument files that map them. The
// engine walks the plan, records each recording once and pushes it to every output: through
// open as its frames come (while the plugin plays, or from a worker's capture), or whole to
// accept. An output never sees a machine or a worker, and knows no other output. Everything
// runs on the thread of the dump.
class outputSink {
public:
    // settings: the dump's, as if it wrote this output's format alone (withFormat).
    outputSink(const dumpSettings& settings, const dumpPlan& plan, dumpObserver& observer)
        : settings(settings), plan(plan), observer(observer) {}
    virtual ~outputSink() = default;
    outputSink(const outputSink&) = delete;
    outputSink& operator=(const outputSink&) = delete;

    // Before the first note: makes the folders and reserves the files written at the end, so
    // that a folder that takes no files is found before any work is done.
    virtual dumpResult begin() = 0;
    // Whether recording index of the plan belongs in this output (a bank keeps one take).
    virtual bool wants(std::size_t index) const;
    // Sets into where recording index's frames go as they come: known is null while the plugin
    // plays, and the recording as played when its frames come from a capture. into is null
    // when this output must have its peak known first. Failed, with the user told, when the
    // file cannot be begun.
    virtual dumpResult open(std::size_t index, const renderedNote* known, frameSink*& into) = 0;
    // Recording index is complete: its frames went into what open gave, or come whole now. A
    // recording whose frames this output failed to keep (noteOutcome::sinkFailed) is taken
    // away, with the user told.
    virtual dumpResult accept(const finishedRecording& recording) = 0;
    // Lets go of what open began, for a recording that does not come after all.
    virtual void abandon() = 0;
    // After the last recording: writes what needs them all (the bank, the instrument files).
    virtual dumpResult finish() = 0;

    // Whether a recording an earlier dump of the same settings wrote can be taken again from
    // its files (adopt) instead of being made: an output whose files are each recording's own,
    // final as they are written. A bank holds its samples inside it, and WAV files normalised as
    // a whole bank wait for the loudest: neither can.
    virtual bool adopts() const { return false; }
    // Takes recording as its files (filesOf) hold it already; recording.whole is null.
    virtual dumpResult adopt(const finishedRecording&) { return dumpResult::failed; }
    // The files this output has written for recording index, as adopt takes them again.
    virtual std::vector<std::string> filesOf(std::size_t) const { return {}; }

protected:
    const dumpSettings settings;
    const dumpPlan& plan;
    dumpObserver& observer;
};

} // namespace kelvanorix
