#pragma once

#include "dump/dumpObserver.h"
#include "dump/dumpSettings.h"
#include "dump/noteRenderer.h"

#include <string>
#include <vector>

namespace kelvanorix {

class machineBody;
class machineHost;
class wavWriter;

enum class dumpResult {
    written,        // every file of the dump is complete
    nothingToWrite, // the dialog was cancelled (empty base name), or the range held no note
    noPlugin,       // slot 0 of the host is empty
    stopped,        // the observer stopped it; finished WAV files stay, nothing else does
    failed,         // a file could not be created or written; the message said which
};

// Plays the notes of a range through the machine in slot 0 of a host and writes them as one
// SoundFont bank or as WAV files. It knows nothing of windows: messages, progress and the stop
// request go through the observer.
class dumpEngine {
public:
    static constexpr int flushBlocks = 1024;

    dumpEngine(machineHost& host, wavWriter& wavOut, dumpObserver& observer);

    dumpResult run(const dumpSettings& settings);

private:
    dumpResult soundFontOutput(const dumpSettings& settings, machineBody& machine);
    dumpResult wavOutput(const dumpSettings& settings, machineBody& machine);
    dumpResult noteFailed(noteOutcome outcome, const std::string& file);
    void flush();
    void reportCutNotes(const dumpSettings& settings);

    machineHost& host;
    wavWriter& wavOut;
    dumpObserver& observer;
    std::vector<int> cutNotes;
};

} // namespace kelvanorix
