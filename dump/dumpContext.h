#pragma once

#include "dump/dumpObserver.h"
#include "dump/dumpResult.h"
#include "dump/dumpSettings.h"
#include "dump/noteRenderer.h"

#include <string>
#include <vector>

namespace kelvanorix {

class frameSink;
class machineBody;
class machineHost;

// What the outputs of one dump share: its settings, the machine in slot 0 of the host, the
// observer, the note renderer, and what the dump reports when it ends. The engine makes one
// per dump and hands it to the output the settings ask for; everything lives on the thread
// that runs the dump.
class dumpContext {
public:
    dumpContext(const dumpSettings& settings, machineHost& host, machineBody& machine,
                dumpObserver& observer);

    // Records note into sink (noteRenderer::render). A note cut at the maximum length is
    // remembered for the report at the end.
    noteOutcome record(int note, frameSink& sink, const dumpProgress& place);
    // Lets whatever the last note left sounding die away: flushBlocks unrecorded blocks of 256
    // frames.
    void flush();
    // Tells the user "Cannot VERB the file "PATH": REASON." and answers failed.
    dumpResult cannot(const char* verb, const std::string& path, const std::string& reason);

    // The note being recorded, or -1 before the first.
    int noteInProgress() const { return current; }
    const std::vector<int>& cutNotes() const { return cut; }

    static constexpr int flushBlocks = 1024;

    const dumpSettings& settings;
    dumpObserver& observer;

private:
    machineHost& host;
    noteRenderer renderer;
    std::vector<int> cut;
    int current = -1;
};

} // namespace kelvanorix
