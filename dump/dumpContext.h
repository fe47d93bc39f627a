#pragma once

#include "analysis/loopFinder.h"
#include "dump/recordingList.h"
#include "record/captureFile.h"
#include "record/dumpObserver.h"
#include "record/dumpPlan.h"
#include "record/dumpResult.h"
#include "record/dumpSettings.h"
#include "record/noteRenderer.h"
#include "record/soundChoice.h"
#include "workers/workerPool.h"

#include <map>
#include <memory>

#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

class frameSink;
class h8v2_sample;
class machineBody;
class machineHost;
class recordingOutline;
class spareWorkers;

// What the recordings of one dump are made with: its settings and plan, the machine in slot 0 of
// the host or the workers, the observer, the note renderer; how each recording is finished (its
// DC, its loop, its report), and what the dump reports when it ends. The engine makes one per
// dump; everything lives on the thread that runs the dump.
class dumpContext {
public:
    // spares: workers that have loaded the plugin, for a dump in workers to start with.
    dumpContext(const dumpSettings& settings, const dumpPlan& plan, machineHost& host,
                machineBody& machine, dumpObserver& observer, spareWorkers* spares = nullptr);
    ~dumpContext();
    dumpContext(const dumpContext&) = delete;
    dumpContext& operator=(const dumpContext&) = delete;

    // Records recording number index of the plan into sink (noteRenderer::render). The plugin
    // is set to the recording's program first, as the window's preset list does it, and a
    // program after the first is flushed once before its first note. A recording cut at the
    // maximum length is remembered for the report at the end.
    renderedNote record(std::size_t index, frameSink& sink);
    // Recording index into a capture file of its own: made here with record, or taken from a
    // worker. A skipped recording (the plugin failed on it twice) has no file.
    capturedRecording capture(std::size_t index);
    // With workers: starts them; false, after telling the user why, when the plugin does not
    // load in a worker, or when the user stopped the dump while they loaded. Without, gives the
    // plugin the sound of the settings; false, after telling why, when it cannot.
    bool start();
    // Whether the user stopped the dump while its workers started.
    bool stoppedEarly() const;
    bool inWorkers() const { return pool != nullptr; }
    // Whether every recording of the plan was skipped: the dump then writes nothing.
    bool nothingRecorded() const;
    // Lets whatever the last note left sounding die away (flushMachine); a worker flushes its
    // own plugin, so with workers this does nothing.
    void flush();
    // Whether recordings must be seen whole before they are written (prepare has work to do).
    // A dropout's retake is made before anything is written, so it is seen whole too.
    bool preparesRecordings() const {
        return settings.findLoops || settings.removeDc || writesReleaseSamples(settings) ||
               settings.retakeDropouts;
    }

    // Readies a recording read back whole (recorded from note): with --remove-dc takes its DC
    // offset away; with --loop auto finds its sustain loop, crossfades it and keeps its points
    // in the sample. A sustained note that finds no steady loop is looped over its longest
    // clean stretch all the same, and named at the end: it must not fall silent while held.
    std::optional<sustainLoop> prepare(h8v2_sample& sample, int note, const renderedNote& rendered);
    // How fast recording sample (rendered as rendered says) fell while held, from the release
    // probe's key-up to its own (heldDecay): its release sample, the probe's, is attenuated by
    // it for the time held after the probe's key-up.
    double heldDecayOf(const h8v2_sample& sample, const renderedNote& rendered) const;
    // Whether a recording of peak would go past what a file of the dump holds.
    bool clips(float peak) const;
    // A recording is finished: the observer hears of it, and a clipped one is remembered.
    // Recording index is finished; the report gets its index and where its note-off came.
    void finished(std::size_t index, recordingReport& report);
    // Recording index is finished as rendered says, its frames outlined by outline, looping
    // where loop says.
    void finished(std::size_t index, const renderedNote& rendered, const recordingOutline& outline,
                  const std::optional<sustainLoop>& loop = std::nullopt);
    // Recording index is finished as sample, rendered as rendered says, and loops where loop
    // says.
    void finished(std::size_t index, const h8v2_sample& sample, const renderedNote& rendered,
                  const std::optional<sustainLoop>& loop);

    // Recording index is taken as an earlier dump of the same settings finished it, as rendered
    // and loop say: reported as if it were made now, and no worker records it.
    void resumed(std::size_t index, const renderedNote& rendered,
                 const std::optional<sustainLoop>& loop);
    // The recordings to pass over (made[i] true: taken from an earlier dump): no worker makes
    // them. Before start.
    void passOver(const std::vector<bool>& made);

    // The recording being made, as the user reads it; empty before the first.
    const std::string& inProgress() const { return current; }
    // The recordings cut at the maximum length, and those that clipped, as the user reads them.
    const recordingList& cutRecordings() const { return cut; }
    const recordingList& clippedRecordings() const { return clipped; }
    // Those that reached the full scale of the machine's input, and those spoiled by a dropout
    // in every take.
    const recordingList& inputClippedRecordings() const { return inputClipped; }
    const recordingList& droppedRecordings() const { return dropped; }
    // The recordings that note-end detection ended while their tail still sounded above
    // tailFloorDb below their peak: the end threshold took a quiet tail for silence.
    const recordingList& cutTails() const { return tails; }
    // The recordings whose peak is at or below silentPeakDb: no normalising gain lifts them.
    const recordingList& silentRecordings() const { return silent; }
    // The recordings in which the plugin gave infinite or undefined values (recorded as 0).
    const recordingList& undefinedRecordings() const { return undefined; }
    // With --loop auto, the recordings for which no loop was found, and the sustained ones
    // looped over their longest clean stretch because none was steady.
    const recordingList& unloopedRecordings() const { return unlooped; }
    const recordingList& forcedLoops() const { return forced; }
    // The recordings whose zone release is far from both its neighbours' (farReleases), with
    // their figures.
    std::vector<std::string> farReleases() const;
    // The same of the recordings' loop lengths (farLoops).
    std::vector<std::string> farLoops() const;
    // The recordings with a DC offset above dcReportDb, each with its level: "C-4 (-15.2 dBFS)".
    const recordingList& offsetRecordings() const { return offsets; }
    // The recordings that came out silent or with undefined values while others of their
    // program sounded: the plugin was not ready, or failed on them. The dump then fails, so
    // that no one takes its instrument for a good one.
    recordingList unsoundRecordings() const;
    // The recordings in which the plugin said it could not compute a block
    // (renderedNote::failedBlocks): they hold silence where it failed, and fail the dump.
    const recordingList& failedRecordings() const { return failedToProcess; }
    // The programs of which no recording sounded, though some came out silent or undefined
    // (not merely failed or skipped): an empty instrument, which fails the dump as a program
    // with holes does. programLabel's names; empty names for the plugin's current program.
    recordingList soundlessPrograms() const;
    // Whether no recording of the dump sounded at all.
    bool nothingSounded() const;
    // The recordings skipped because the plugin failed on them, and how it first failed.
    recordingList skippedRecordings() const;
    std::string failure() const;

    // The loudest peak of the recordings finished so far.
    float loudestPeak() const { return loudest; }

    static constexpr double tailFloorDb = -60.0;
    static constexpr double dcReportDb = -40.0;
    // A remark names this many recordings at most: a catalogue of thousands would otherwise
    // fill the screen with one line.
    static constexpr std::size_t mostRemarked = 24;

    const dumpSettings& settings;
    const dumpPlan& plan;
    dumpObserver& observer;

private:
    // Gives the plugin of this process the sound of the settings; false after telling why not.
    bool giveSound();
    // Remembers what the end of the dump names of recording index, just made.
    void note(std::size_t index, const renderedNote& rendered);
    // By the plan's programs: whether any recording of each sounded.
    std::vector<bool> programsSounded() const;
    // Records recording index into a temporary file, again while a dropout spoils it and
    // settings.retakeDropouts allows.
    capturedRecording captureHere(std::size_t index);
    // Plays recording index into sink, after its program change, warm-up and pre-roll.
    renderedNote recordTake(std::size_t index, frameSink& sink);

    machineHost& host;
    machineBody& machine;
    noteRenderer renderer;
    std::unique_ptr<workerPool> pool;
    soundChoice sound; // given to the plugin of this process; workers give their own
    // What goes wrong is named in full; what is only worth knowing names a line's worth.
    recordingList cut;
    recordingList clipped;
    recordingList inputClipped;
    recordingList dropped;
    recordingList undefined;
    recordingList tails{mostRemarked};
    recordingList unlooped{mostRemarked};
    recordingList forced{mostRemarked};
    recordingList offsets{mostRemarked};
    recordingList silent{mostRemarked};
    std::vector<bool> cutAtMaximum;  // by the plan's recordings
    std::vector<bool> gaveUndefined; // by the plan's recordings
    std::vector<bool> failedBlocks;  // by the plan's recordings
    std::vector<double> releases;    // of each finished recording's zone (zoneReleaseSeconds)
    std::vector<double> loopSeconds; // of each finished recording's loop (0: none)
    recordingList failedToProcess;
    // By the plan's recordings, once finished: whether each sounded as it should (no silence,
    // no undefined value), and the label of each that did not.
    std::vector<bool> sounded;
    std::map<std::size_t, std::string> unsound;
    std::string current;
    float loudest = 0.0f;
    int programIndex = -1; // of the plan, the program the plugin is set to
    bool warmedUp = false; // the plugin of this process has played its probes (warmUp)
};

} // namespace kelvanorix
