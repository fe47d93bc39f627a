#pragma once

#include "dump/dumpObserver.h"
#include "dump/dumpPlan.h"
#include "dump/dumpResult.h"
#include "dump/dumpSettings.h"
#include "dump/noteRenderer.h"

#include <string>
#include <vector>

namespace kelvanorix {

class frameSink;
class machineBody;
class machineHost;

// What the outputs of one dump share: its settings and plan, the machine in slot 0 of the
// host, the observer, the note renderer, and what the dump reports when it ends. The engine
// makes one per dump and hands it to the output the settings ask for; everything lives on the
// thread that runs the dump.
class dumpContext {
public:
    dumpContext(const dumpSettings& settings, const dumpPlan& plan, machineHost& host,
                machineBody& machine, dumpObserver& observer);

    // Records recording number index of the plan into sink (noteRenderer::render). The plugin
    // is set to the recording's program first, as the window's preset list does it, and a
    // program after the first is flushed once before its first note. A recording cut at the
    // maximum length is remembered for the report at the end.
    noteOutcome record(std::size_t index, frameSink& sink);
    // Lets whatever the last note left sounding die away: flushBlocks unrecorded blocks of 256
    // frames.
    void flush();
    // Tells the user "Cannot VERB the file "PATH": REASON." and answers failed.
    dumpResult cannot(const char* verb, const std::string& path, const std::string& reason);

    // Where in a recording its note-off went, when it went before the recording ended.
    long long noteOffFrame() const { return renderer.keyDownBlocks() * noteRenderer::blockFrames; }

    // The recording being made, as the user reads it; empty before the first.
    const std::string& inProgress() const { return current; }
    // The recordings cut at the maximum length, as the user reads them.
    const std::vector<std::string>& cutRecordings() const { return cut; }

    static constexpr int flushBlocks = 1024;

    const dumpSettings& settings;
    const dumpPlan& plan;
    dumpObserver& observer;

private:
    machineHost& host;
    machineBody& machine;
    noteRenderer renderer;
    std::vector<std::string> cut;
    std::string current;
    int programIndex = -1; // of the plan, the program the plugin is set to
};

} // namespace kelvanorix
