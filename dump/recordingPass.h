#pragma once

#include "dump/finishedRecordings.h"
#include "outputs/outputSink.h"
#include "record/dumpResult.h"

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace kelvanorix {

class dumpContext;
class frameSink;

// One pass over a dump's plan: each recording is made once, finished once (dumpContext: its DC,
// its loop, its report) and pushed to every output. Its frames go where they are needed as
// they come: into the outputs while the plugin plays, or from a worker's capture read once;
// only a recording whose peak an output needs first (a note's normalising gain) also waits in
// a capture file of its own, and one that must be seen whole (a loop, DC removal, a release
// sample) is read back whole and handed to every output alike.
class recordingPass {
public:
    // record: where the recordings finished are noted, and those of an earlier dump of the same
    // settings found (dumpSettings::resume); null when the outputs cannot take recordings again
    // from their files (outputSink::adopts).
    recordingPass(dumpContext& dump, std::vector<std::unique_ptr<outputSink>>& outputs,
                  finishedRecordings* record = nullptr);
    ~recordingPass();
    recordingPass(const recordingPass&) = delete;
    recordingPass& operator=(const recordingPass&) = delete;

    // Begins every output, records the plan into them and finishes them. Stopped when the user
    // stopped the dump; failed, with the user told, when a file could not be written or the
    // plugin failed on every note. The recordings an earlier dump finished are taken from their
    // files when resuming, and with resumption::writeMade nothing else is recorded.
    dumpResult run();

private:
    // Recording index read back whole, readied and handed to every output.
    dumpResult recordWhole(std::size_t index);
    // Recording index played into the outputs as it comes; those that need its peak first
    // take it from a capture once it is known.
    dumpResult recordStreaming(std::size_t index);
    // Recording index taken from a worker's capture, read once into every output.
    dumpResult takeFromWorker(std::size_t index);
    // The sinks of the outputs that take recording index's frames now (known: the recording,
    // when its peak is known); those that wait for its peak go to waiting.
    dumpResult openOutputs(std::size_t index, const renderedNote* known,
                           std::vector<frameSink*>& sinks,
                           std::vector<outputSink*>* waiting = nullptr);
    // Hands recording to every output that wants it; with a failed sink, only to the output
    // whose sink failed, which says why, and the others let it go.
    dumpResult deliver(finishedRecording& recording, const frameSink* failedSink = nullptr);
    void abandonAll();
    // The recordings of an earlier dump to take again, by index (none unless resuming), said.
    dumpResult findMade(std::map<std::size_t, finishedRecordings::entry>& earlier);
    // Says that there is nothing to write an instrument from, and fails.
    dumpResult nothingMade();
    // Hands a recording an earlier dump finished to every output, as its files hold it.
    dumpResult adopt(const finishedRecording& recording);
    // Notes recording, in every output now, in the record.
    void remember(const finishedRecording& recording);
    // After the outputs finished: the record goes once the plan is complete, and notes the files
    // as they are now otherwise.
    void closeRecord();

    dumpContext& dump;
    std::vector<std::unique_ptr<outputSink>>& outputs;
    finishedRecordings* record;
    std::vector<bool> made; // by the plan's index: taken from an earlier dump's files
    std::size_t madeCount = 0;
    std::vector<frameSink*> opened; // by output, what open gave for the recording being made
};

} // namespace kelvanorix
