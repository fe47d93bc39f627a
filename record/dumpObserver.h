#pragma once

#include "record/dumpResult.h"

#include <string>
#include <vector>

namespace kelvanorix {

// How far a dump is: recording index (from 0) of count (notes x velocity layers x programs),
// frames recorded of it so far, and the frames it will take when that is known in advance (0
// with note-end detection). A last report with index == count says the dump is through.
struct dumpProgress {
    int index = 0;
    int count = 0;
    int note = 0;
    long long frames = 0;
    long long plannedFrames = 0;
    std::string label;   // the recording as the user reads it: "C-4 v80 in program 3"
    std::string program; // its program as the user reads it: "program 3: Tubular Pad"

    // 0 .. 1 over the whole dump.
    double fraction() const;
};

// What one finished recording turned out to be.
struct recordingReport {
    std::string label; // as in dumpProgress
    long long frames = 0;
    float peak = 0.0f;         // the largest magnitude the plugin gave, 1.0 being full scale
    float writtenPeak = 0.0f;  // as written, after a note's normalising gain; with the whole
                               // bank normalised, 0 until the bank's gain is known at the end
    bool clipped = false;      // the file could not hold it: it went past full scale and no
                               // normalisation or float samples kept it
    bool inputClipped = false; // it reached the full scale of the machine's input
    bool looped = false;       // a sustain loop was found (with --loop auto)
    long long loopStart = 0;
    long long loopEnd = 0;      // the frame after the loop
    int index = -1;             // of the dump's plan (dumpPlan::recordings)
    long long noteOffFrame = 0; // where the key was let go
    double dcOffset = 0.0;      // the larger of the channels' means, 1.0 being full scale
    // For a picture: the largest magnitude in each of outlineColumns equal stretches.
    std::vector<float> outline;
    static constexpr int outlineColumns = 160;
};

// How many recordings of a finished dump each of its end messages named, for a summary.
struct dumpTally {
    int clipped = 0;
    int cut = 0;             // at the longest note
    int tailsCut = 0;        // ended while their tail still sounded
    int unlooped = 0;        // with --loop auto, no loop found
    int offsets = 0;         // with a DC offset
    int skipped = 0;         // the plugin failed on them
    int undefined = 0;       // the plugin gave infinite or undefined values
    int silent = 0;          // below silentPeakDb
    double bankGainDb = 0.0; // what normalising the whole bank added to every recording
};

// What a front end hears of a dump, and how it asks one to stop. Every call comes on the
// thread that runs the dump, between two blocks of the plugin: a front end that must stay
// responsive handles its events here (the window does, every 40 ms), and must not start
// another dump or touch the host from inside a call.
class dumpObserver {
public:
    virtual ~dumpObserver() = default;

    // A message for the user; by default a message box captioned "Kelvanorix".
    virtual void message(const std::string& text);
    // What the end of a dump remarks of its recordings that is worth knowing but nothing went
    // wrong (quiet tails cut, no loop, a DC offset, silence): by default a message too; a
    // front end may keep it to its summary.
    virtual void remark(const std::string& text) { message(text); }
    // Called at the start of every note and every few thousand frames.
    virtual void progress(const dumpProgress&) {}
    // Asked after every block; true ends the dump there.
    virtual bool stopRequested() { return false; }
    // A file the dump has completed.
    virtual void fileWritten(const std::string&) {}
    // A file completed earlier that the dump took away again (a take that repeats another).
    virtual void fileRemoved(const std::string&) {}
    // A recording is finished: its peak and, with --loop auto, whether it loops.
    virtual void recorded(const recordingReport&) {}
    // The dump's recordings are through (written, or not, as it answers next): what its end
    // messages named, counted.
    virtual void ended(const dumpTally&) {}

    // Tells the user "Cannot VERB the file "PATH": REASON." and answers failed.
    dumpResult cannot(const char* verb, const std::string& path, const std::string& reason);
};

} // namespace kelvanorix
