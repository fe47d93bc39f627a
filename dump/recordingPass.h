#pragma once

#include "outputs/outputSink.h"
#include "record/dumpResult.h"

#include <cstddef>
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
    recordingPass(dumpContext& dump, std::vector<std::unique_ptr<outputSink>>& outputs);
    ~recordingPass();
    recordingPass(const recordingPass&) = delete;
    recordingPass& operator=(const recordingPass&) = delete;

    // Begins every output, records the plan into them and finishes them. Stopped when the user
    // stopped the dump; failed, with the user told, when a file could not be written or the
    // plugin failed on every note.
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

    dumpContext& dump;
    std::vector<std::unique_ptr<outputSink>>& outputs;
    std::vector<frameSink*> opened; // by output, what open gave for the recording being made
};

} // namespace kelvanorix
