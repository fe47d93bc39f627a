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
    failed,         // a file could not be created or written, or the plugin threw; the message
                    // said why
};

// Plays the notes of a range through the machine in slot 0 of a host and writes them as one
// SoundFont bank or as WAV files. It knows nothing of windows: messages, progress and the stop
// request go through the observer.
//
// Every file is written under a temporary name in the output folder and takes its own name
// only once complete, so a failure, a stop or an exception thrown by the plugin never leaves a
// half-written file under a final name, nor touches an existing file of that name.
class dumpEngine {
public:
    static constexpr int flushBlocks = 1024;

    dumpEngine(machineHost& host, wavWriter& wavOut, dumpObserver& observer);

    // Never throws: an exception from the plugin ends the dump as a failed one, with its text.
    dumpResult run(const dumpSettings& settings);

private:
    dumpResult runOutput(const dumpSettings& settings, machineBody& machine);
    dumpResult soundFontOutput(const dumpSettings& settings, machineBody& machine);
    dumpResult wavOutput(const dumpSettings& settings, machineBody& machine);
    dumpResult wavNote(const dumpSettings& settings, noteRenderer& renderer, int note,
                       const dumpProgress& place);
    // "Cannot <verb> the file "path": reason." and a failed dump.
    dumpResult cannot(const char* verb, const std::string& path, const std::string& reason);
    dumpResult failedOnError(const std::string& what);
    void flush();
    void reportCutNotes(const dumpSettings& settings);

    machineHost& host;
    wavWriter& wavOut;
    dumpObserver& observer;
    std::vector<int> cutNotes;
    int currentNote = -1; // the note being recorded, for the message of an error
};

} // namespace kelvanorix
