#pragma once

#include "dump/dumpObserver.h"
#include "dump/dumpSettings.h"

namespace kelvanorix {

class frameSink;
class machineBody;

enum class noteOutcome {
    finished,     // by its note time, or after 101 silent blocks
    cutAtMaximum, // note-end detection found no end within the maximum note length
    stopped,      // the observer asked to stop
    sinkFailed,   // the frames could not be kept
};

// Records one note of the machine into a sink, in blocks of 64 frames: note-on, blocks until
// the note time has passed (or until 101 consecutive blocks are silent on channel 0, with
// note-end detection), note-off once the key-down time has passed. Times are counted in a
// float frame counter and compared strictly, as the timing of every dump so far has been.
class noteRenderer {
public:
    static constexpr int blockFrames = 64;
    static constexpr int silentBlocksToEnd = 100; // the note ends on the 101st
    static constexpr float silenceThreshold = 0.01f;

    noteRenderer(machineBody& machine, const dumpSettings& settings, dumpObserver& observer);

    // progress names the note and its place in the dump; frames are filled in as it goes.
    noteOutcome render(int note, frameSink& sink, dumpProgress progress);

    // The frames a note of the settings records without note-end detection.
    long long plannedFrames() const;

private:
    machineBody& machine;
    const dumpSettings& settings;
    dumpObserver& observer;
    float keyDownFrames;
    float noteFrames;
    float maxFrames;
};

// Milliseconds as frames at 44100 Hz: ms * 44100 * 0.001 in extended precision, rounded once.
float framesOf(long milliseconds);

} // namespace kelvanorix
