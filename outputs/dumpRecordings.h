#pragma once

#include "analysis/loopFinder.h"
#include "record/captureFile.h"
#include "record/dumpObserver.h"
#include "record/dumpPlan.h"
#include "record/dumpResult.h"
#include "record/dumpSettings.h"
#include "record/noteRenderer.h"

#include <cstddef>
#include <optional>
#include <string>

namespace kelvanorix {

class frameSink;
class h8v2_sample;

// What an output reads a dump's recordings through, and tells of them: the dump's engine
// implements it, recording in this process or in workers; the outputs never see a machine or a
// worker. Everything runs on the thread of the dump.
class dumpRecordings {
public:
    dumpRecordings(const dumpSettings& settings, const dumpPlan& plan, dumpObserver& observer)
        : settings(settings), plan(plan), observer(observer) {}
    virtual ~dumpRecordings() = default;
    dumpRecordings(const dumpRecordings&) = delete;
    dumpRecordings& operator=(const dumpRecordings&) = delete;

    // Records recording index of the plan into sink, as it plays.
    virtual renderedNote record(std::size_t index, frameSink& sink) = 0;
    // Recording index into a capture file of its own; a skipped recording has no file.
    virtual capturedRecording capture(std::size_t index) = 0;
    // Whether the recordings come from workers (capture) rather than as they play (record).
    virtual bool inWorkers() const = 0;
    // Whether every recording of the plan was skipped: the dump then writes nothing.
    virtual bool nothingRecorded() const = 0;
    // Lets whatever the last note left sounding die away.
    virtual void flush() = 0;
    // Tells the user "Cannot VERB the file "PATH": REASON." and answers failed.
    virtual dumpResult cannot(const char* verb, const std::string& path,
                              const std::string& reason) = 0;

    // Takes recording index from its capture (capture): stopped when the dump was stopped;
    // written, with skipped set, when the plugin failed on it and the dump goes on without it;
    // failed, with the user told, when its capture could not be written.
    dumpResult take(std::size_t index, capturedRecording& captured, bool& skipped);
    // Reads a taken recording back whole into sample; failed, with the user told, when it
    // cannot.
    dumpResult readBack(const capturedRecording& captured, h8v2_sample& sample);

    // Readies a recording read back whole (recorded from note, as rendered says): DC removed,
    // its sustain loop found and crossfaded, as the settings ask.
    virtual std::optional<sustainLoop> prepare(h8v2_sample& sample, int note,
                                               const renderedNote& rendered) = 0;
    // Whether recordings must be seen whole before they are written (prepare has work to do).
    bool preparesRecordings() const {
        return settings.findLoops || settings.removeDc || writesReleaseSamples(settings);
    }
    // The gain a recording of peak gets (1 without normalisation); loudest is the loudest peak
    // of the dump.
    virtual double gain(float peak, float loudest) const = 0;
    // Whether a recording of peak would go past what a file of the dump holds.
    virtual bool clips(float peak) const = 0;
    // Recording index is finished; the report gets its index and where its note-off came.
    virtual void finished(std::size_t index, recordingReport& report) = 0;
    // Recording index is finished as sample, rendered as rendered says, and loops where loop
    // says.
    virtual void finished(std::size_t index, const h8v2_sample& sample,
                          const renderedNote& rendered, const std::optional<sustainLoop>& loop) = 0;
    // The recording being made, as the user reads it; empty before the first.
    virtual const std::string& inProgress() const = 0;

    const dumpSettings& settings;
    const dumpPlan& plan;
    dumpObserver& observer;
};

} // namespace kelvanorix
