#pragma once

#include "kernel/modulePlugins.h"
#include "kernel/pluginReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix::workerProtocol {

// The messages of docs/worker-protocol.md that carry values, as types. Both sides write them
// with line() and read them with read(), which checks the kind, the count of fields and every
// number's range, and answers false for anything else. Messages of a kind alone ("names",
// "quit") and those of one text ("failed REASON") travel as plain fields.

using fields = std::vector<std::string>;

// The dump's messages.

struct loadMessage { // load FORMAT PATH ID
    pluginReference plugin;
};

// What the "set" lines say: how the worker records, one setting a line.
struct recordingSetup {
    long keyDownMs = 0;
    long noteMs = 0;
    long maxNoteMs = 1;
    bool warmUp = true;        // probe the plugin until it is ready, before the first note
    bool holdForLoops = false; // hold a sustained note on until it can be looped
    long maxKeyDownMs = 0;     // ... up to this long
    bool detectEnd = false;
    bool relative = false;
    bool silentGap = false;
    bool flushAfter = true;
    bool probeRelease = true;       // follow a note not sustained by a release probe (releaseProbe)
    bool keepProbedRelease = false; // its sound from its key-up on follows the recording's
    double endThresholdDb = -40.0;  // -200 to 0
    int rate = 44100;
};

struct recordMessage { // record INDEX PROGRAM NOTE VELOCITY TAKE CAPTURE PROBES
    long long index = 0;
    int program = -1; // -1: leave the plugin's program
    int note = 60;
    int velocity = 127;
    int take = 0; // of the note's round robins: a later take follows a pre-roll
    std::string capture;
    std::vector<int> probes = {}; // velocities whose level is measured after it (velocityProbe)
};

struct paramMessage { // param INDEX VALUE
    int index = 0;
    float value = 0.0f; // 0 to 1
};

struct saveMessage { // save PROGRAM BANK PATH
    int program = -1;
    bool bank = false;
    std::string path;
};

struct programMessage { // program PROGRAM
    int program = 0;
};

struct keyMessage { // key NOTE VELOCITY
    int note = 60;
    int velocity = 0; // 0 lets the key go
};

// The worker's answers.

struct loadedMessage { // loaded KIND PARAMETERS PROGRAMS NAME OUTPUTS ID
    int kind = 1;
    int parameters = 0;
    int programs = 0;
    std::string name;
    int outputs = 2;
    std::int32_t uniqueId = 0;
};

struct programName { // name INDEX NAME
    int index = 0;
    std::string name;
};

struct parameterFacts { // parameter INDEX NAME LABEL VALUE DISPLAY
    int index = 0;
    std::string name;
    std::string label;
    float value = 0.0f;
    std::string display;
};

struct progressMessage { // progress INDEX FRAMES
    long long index = 0;
    long long frames = 0;
};

// done INDEX OUTCOME PEAK FRAMES REPLACED NOTEOFF RELEASE SUSTAINED LEVELS FAILED PROBED
//      PROBEDFRAMES [REASON]
struct doneMessage {
    enum class outcome { finished, cut, failed };
    long long index = 0;
    outcome how = outcome::finished;
    float peak = 0.0f;
    long long frames = 0;
    long long replaced = 0;
    std::string reason;         // with failed: why the capture file could not be written
    long long noteOffFrame = 0; // renderedNote's
    double releaseSeconds = 0.0;
    bool sustained = false;
    std::vector<float> levels = {};    // renderedNote's velocityLevels
    long long failedBlocks = 0;        // renderedNote's
    double probedReleaseSeconds = 0.0; // renderedNote's
    long long probedReleaseFrames = 0; // renderedNote's: in the capture after FRAMES frames
};

struct playingMessage { // playing OUTPUT LATENCY MIDI
    std::string output;
    long latencyFrames = 0;
    std::string midi;
};

struct probedMessage { // probed KIND [ID INSTRUMENT NAME]...
    int kind = 0;      // 0 no plugin, 1 instrument, 2 effect
    // A module's plugins, each its id, 1 for an instrument (else 0), and its name.
    std::vector<modulePlugin> plugins;
};

struct heardMessage { // heard SOUNDS, the answer to listen
    bool sounds = false;
};

struct meterMessage { // meter FRAMES PEAK, the answer
    long long frames = 0;
    float peak = 0.0f;
};

std::string line(const loadMessage& m);
std::string line(const recordingSetup& m); // every setting, a "set" line each
std::string line(const recordMessage& m);
std::string line(const paramMessage& m);
std::string line(const saveMessage& m);
std::string line(const programMessage& m);
std::string line(const keyMessage& m);
std::string line(const loadedMessage& m);
std::string line(const programName& m);
std::string line(const parameterFacts& m);
std::string line(const progressMessage& m);
std::string line(const doneMessage& m);
std::string line(const playingMessage& m);
std::string line(const probedMessage& m);
std::string line(const heardMessage& m);
std::string line(const meterMessage& m);

bool read(const fields& f, loadMessage& m);
// One "set" line into the setting it names.
bool read(const fields& f, recordingSetup& m);
bool read(const fields& f, recordMessage& m);
bool read(const fields& f, paramMessage& m);
bool read(const fields& f, saveMessage& m);
bool read(const fields& f, programMessage& m);
bool read(const fields& f, keyMessage& m);
bool read(const fields& f, loadedMessage& m);
bool read(const fields& f, programName& m);
bool read(const fields& f, parameterFacts& m);
bool read(const fields& f, progressMessage& m);
bool read(const fields& f, doneMessage& m);
bool read(const fields& f, playingMessage& m);
bool read(const fields& f, probedMessage& m);
bool read(const fields& f, heardMessage& m);
bool read(const fields& f, meterMessage& m);

// A decimal number as the messages write it, in the C locale whatever the process's locale
// is: the shortest text that reads back as the same float.
std::string decimalText(double value);

} // namespace kelvanorix::workerProtocol
