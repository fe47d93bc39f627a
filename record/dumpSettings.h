#pragma once

#include "kernel/pluginReference.h"

#include "record/noteNames.h"
#include "record/outputFormats.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvanorix {

// A parameter of the plugin set to a value from 0 to 1, as VST 2 has them.
struct parameterValue {
    int index = 0;
    float value = 0.0f;
};

// Whether a player makes softer notes quieter on top of the recordings: on, the player's own
// velocity curve applies; off, each recording plays at its recorded level; automatic, as loud as
// the plugin played each velocity, measured (measuresVelocity), and where that was not measured,
// off with several layers (which carry their loudness already) and on with one.
enum class velocityTracking { automatic, on, off };
enum class normalization {
    off,
    bank, // one gain for every recording, so the loudest peaks at -1 dBFS
    note, // each recording to -1 dBFS
};

// What a dump does with the recordings an earlier dump of the same settings finished in its
// folder (dump/finishedRecordings) before it was stopped: nothing (every note is recorded
// again), record only the rest, or record nothing and write the instrument from them alone.
enum class resumption { none, recordRest, writeMade };

// What a library says of itself in its files (empty: nothing): who made it, its rights, a
// comment. Banks, WAV files, SFZ and Decent Sampler files carry them.
struct libraryTexts {
    std::string author;
    std::string copyright;
    std::string comment;
};
// The texts given, each with its label ("Author", "Copyright", "Comment"), in that order.
std::vector<std::pair<std::string, std::string>> libraryLines(const libraryTexts& texts);

// Everything a dump needs to know, as the window's controls and output dialog give it: item
// indexes of the note lists, the numbers of the edit boxes as atol reads them, the two check
// boxes, and the dialog's three answers. The command line fills the same fields.
struct dumpSettings {
    int startNoteIndex = 0;   // C .. B as 0 .. 11
    int startOctaveIndex = 3; // 0 .. 8 in the window; -1 .. 9 from the command line
    int endNoteIndex = 0;
    int endOctaveIndex = 4;
    bool singleNote = true;
    bool detectNoteEnd = true;
    long keyDownMs = 1000;
    long noteTimeMs = 2000;
    long velocity = 127;
    std::string outDirectory;
    std::string outBaseName; // empty: the dialog was cancelled, nothing is written
    outputFormat format =
        outputFormat::soundFont; // the dialog's ".sf2 multisample" or ".wav series"
    // Formats written besides format, from the same recordings (formatsOf lists them all).
    std::vector<outputFormat> alsoFormats;
    // A Bitwig multisample as a folder, BASE.multisample/ with multisample.xml and the WAV
    // files, in place of the archive; it holds one program.
    bool multisampleFolder = false;
    // With note-end detection, no note is recorded for longer than this.
    long maxNoteMs = 60000;
    // Where a WAV, SFZ or Decent Sampler dump also writes a bank of its recordings, for a front
    // end to play what it made; empty: none.
    std::string previewBank;

    // Multisampling. The defaults record what the window's controls say, as they always have.
    int noteStep = 1;            // record the start note, every Nth after it, and the end note
    std::vector<int> velocities; // rising velocity layers; empty: the single velocity above
    std::vector<int> programs;   // the programs to record in turn; empty: the one set now
    // Takes of every note and layer, for a player to alternate (formats that hold round robins
    // only; a bank keeps one).
    int roundRobins = 1;
    bool findLoops = false; // look for a sustain loop in every bank recording
    // Before its first recording, each process plays the plugin probe notes until it sounds as
    // it will (warmUp): some plugins build their sound in the background after loading. Tests
    // that count every call a plugin gets leave it off.
    bool warmUp = true;
    // With automatic velocity tracking, the plugin's level is measured at several velocities
    // (measuresVelocity); tests that count every call leave it off too.
    bool probeVelocity = true;
    // A note whose sound was not sustained at its key-up is played again, let go early, and
    // that release is its zone's (releaseProbe); tests that count every call leave it off too.
    bool probeRelease = true;
    // Each recording's release (what follows its key-up) also as a sample of its own, which the
    // player starts when the key is let go (formats with release triggers).
    bool releaseSamples = false;
    // With loops, a note still sounding at its key-down time is held on until it can be looped,
    // up to this long.
    long maxKeyDownMs = 20000;
    // The most recordings a dump may plan: a plan is a list in memory, and a mistaken option
    // (every program, 16 layers, 8 takes) would otherwise take minutes and gigabytes to plan
    // months of recording.
    long long maxRecordings = 1000000;
    libraryTexts texts;
    // With several programs in an SFZ or Decent Sampler file: the key that switches to the
    // first, the next keys to the others; -1: a file per program instead.
    int keyswitchFirst = -1;
    bool removeDc = false; // take every recording's DC offset away (removeDcOffset)
    velocityTracking velocityTrack = velocityTracking::automatic;

    // The sound, beyond the plugin's program: a preset file (.fxp or .fxb) the dump owns, given
    // to the plugin when the dump starts (a program's again after every program change), and
    // parameter values set after it and after every program change.
    std::string soundFile;
    std::vector<parameterValue> parameterValues;

    // Output. The defaults are the files the dump has always written.
    sampleFormat samples = sampleFormat::pcm16; // of WAV and SFZ files; 24 adds sm24 to a bank
    int sampleRate = 44100;                     // the plugin is told; every ms follows it
    // Whether the user chose the rate: otherwise a machine of one rate (machineBody::fixedRate)
    // gives the dump its own.
    bool rateChosen = false;
    bool fixedRate = false; // the rate is the machine's only one, which no control changes
    normalization normalize = normalization::off;
    double endThresholdDb = -40.0; // note-end detection: silence is at or below this
    bool relativeEnd = false;      // ... below the recording's own peak so far
    bool silentGap = false;        // end the flush once the output has been silent a while
    // A note whose recording had a dropout (renderedNote::dropouts) is recorded again, twice at
    // most: the way of a machine played in real time.
    bool retakeDropouts = false;

    resumption resume = resumption::none;

    // Where the plugin computes: with workerProgram empty in this process, as it always has;
    // otherwise in worker processes (that program, loading plugin), jobs of them at once. A
    // worker that sends nothing for pluginTimeoutSeconds while it records has failed.
    std::string workerProgram;
    std::vector<std::string> workerArguments;
    std::vector<std::string> workerEnvironment; // "NAME=VALUE" entries the workers get
    // The worker is a Windows program that Wine runs (workerProgram is Wine, the first argument
    // the worker): it is handed the plugin's and the capture files' paths as Wine sees them.
    bool workerUnderWine = false;
    pluginReference plugin;
    int jobs = 1;
    int pluginTimeoutSeconds = 60;
    // After a dump that went through, its idle workers wait among the spare workers it was given
    // for the next dump of the same plugin (the check's recordings), rather than ending.
    bool keepWorkers = false;

    int startNote() const { return noteNumber(startNoteIndex, startOctaveIndex); }
    int endNote() const { return noteNumber(endNoteIndex, endOctaveIndex); }
    // The velocity of each layer: velocities, or the single velocity.
    std::vector<int> layers() const;
    // Whether the instruments written let the player's velocity curve apply (velocityTrack).
    bool tracksVelocity() const;
    // Whether the dump measures how the plugin's level follows velocity, so that its instrument
    // plays each layer's velocities as loud as the plugin does: automatic tracking, in a format
    // with an instrument file, unless probeVelocity is off.
    bool measuresVelocity() const;
    // Whether a sustained note is held past the key-down time until it can be looped.
    bool holdsForLoops() const { return findLoops && maxKeyDownMs > keyDownMs; }
};

// The number an edit box holds, read as the C library's atol reads it: leading blanks, a sign,
// digits; text without digits is 0.
long editNumber(const std::string& text);

// A base name made from the name of program number `program`: trailing spaces go, path
// separators, control characters, the characters Windows refuses in file names (<>:"|?*) and
// '=' (an SFZ opcode's end) become '_', a name left empty becomes "Program N" (so the
// dumps of unnamed programs do not overwrite each other), and "." or ".." becomes "_".
std::string safeBaseName(const std::string& presetName, int program);

// What makes settings unfit for a dump, the first a user meets, or none; each front end says
// it in its own words. (The output format and the base name are checked apart, where they
// are chosen: samplesFit, baseNameProblem.)
inline constexpr int mostRoundRobins = 8;

enum class settingsFault {
    none,
    startAboveEnd,      // the start note lies above the end note (a range)
    velocityOutOfRange, // the single velocity, used without layers, is not 1 to 127
    stepOutOfRange,     // the note step is not 1 to 12
    negativeKeyDown,    // a negative key-down time
    negativeNoteTime,   // a negative note time
    noLongestNote,      // the longest note is not above 0 ms
    takesOutOfRange,    // round robins are not 1 to mostRoundRobins
    tooManyRecordings,  // the dump would make more than maxRecordings (recordingCount)
    switchesOutOfRange, // the key switches pass key 127 or lie among the recorded notes
};
settingsFault checkSettings(const dumpSettings& settings);
// Whether the key switches of settings (none, or one key for each program from keyswitchFirst)
// stay within the keyboard and apart from the recorded notes.
bool switchesFit(const dumpSettings& settings);

// Why a base name cannot be used for files of formats (it would leave the chosen folder, or
// break the SFZ file that names them), or an empty text.
std::string baseNameProblem(const std::string& baseName, const std::vector<outputFormat>& formats);

} // namespace kelvanorix
