#pragma once

#include "analysis/sustainJudge.h"
#include "record/dumpObserver.h"
#include "record/dumpSettings.h"

#include <vector>

namespace kelvanorix {

class frameSink;
class machineBody;

enum class noteOutcome {
    finished,     // by its note time, or after 101 silent blocks
    cutAtMaximum, // note-end detection found no end within the maximum note length
    stopped,      // the observer asked to stop
    sinkFailed,   // the frames could not be kept
    skipped,      // the plugin failed on it twice, in two workers: there is no recording
};

// How a note's recording ended, and how loud it was.
struct renderedNote {
    noteOutcome outcome = noteOutcome::finished;
    float peak = 0.0f; // the largest magnitude on either channel
    long long frames = 0;
    long long replaced = 0; // infinite or undefined values the plugin gave, recorded as 0
    // Where the key went up, in frames from the start; frames when the recording ended first.
    long long noteOffFrame = 0;
    // How long the sound took to fall 60 dB after its key went up (releaseSeconds); 0 when the
    // recording holds no release.
    double releaseSeconds = 0.0;
    // Whether the note still sounded within 20 dB of its loudest when its key went up (or when
    // its recording ended with the key down): a sustained sound, which an instrument must keep
    // sounding while its key is held.
    bool sustained = false;
    // The release of the same note let go early (releaseProbe), when it was probed; 0 otherwise.
    double probedReleaseSeconds = 0.0;
    // With release samples, the frames of the probe's sound from its key-up on, which follow
    // the recording's own frames in its capture and become its release sample; 0 otherwise.
    long long probedReleaseFrames = 0;
    // How fast the note fell while held, in dB a second, from the probe's key-up to its own
    // (heldDecay), where its release sample is the probe's: a key held longer releases from
    // lower down. 0 otherwise.
    double heldDecay = 0.0;
    // The plugin's level at its note at each of the plan's probed velocities, in dB, when the
    // recording probes them (plannedRecording::probes); empty otherwise.
    std::vector<float> velocityLevels = {};
    // Gaps the machine's audio had while it was recorded (machineBody::dropouts): it is spoiled.
    long long dropouts = 0;
    // Blocks the plugin said it could not compute while it was recorded
    // (machineBody::failedBlocks): silence stands where they came, so it is no recording.
    long long failedBlocks = 0;
    // Whether it reached the level at which the machine's audio is cut off before it comes
    // (machineBody::clipLevel): an external instrument's input clipped.
    bool inputClipped = false;
};

// Records one note of the machine into a sink, in blocks of 64 frames (each infinite or
// undefined value the plugin gives recorded as 0, so that it counts in no peak and no silence):
// note-on, blocks until the note time has passed (or until 101 consecutive blocks are silent on
// both channels, with note-end detection), note-off once the key-down time has passed. A block is
// silent when no sample of it passes the end threshold (-40 dBFS by default), or, with a relative
// end, the threshold below the recording's peak so far. A note still held when its recording ends
// gets its note-off then, so that it dies away in the flush instead of sounding on under the
// following notes.
//
// Times are resolved to whole blocks once, before the first block: block k has passed a time
// of f frames when 64 * k > f, as the timing of every dump so far has been. Blocks are counted
// in an integer, so no note time is too long to end.
//
// With sustain loops (holdsForLoops), a note that still sounds at its key-down time is held on
// until it can be looped or has died away below the end threshold (sustainJudge), up to the
// longest key-down: a decaying note's whole natural decay is recorded under the key. Its note
// time and longest length move with it, so its release is recorded as long as any other. Every
// note's release is measured as it is recorded (releaseSeconds).
class noteRenderer {
public:
    static constexpr int blockFrames = 64;
    static constexpr int silentBlocksToEnd = 100; // the note ends on the 101st

    noteRenderer(machineBody& machine, const dumpSettings& settings, dumpObserver& observer);

    // Plays note at velocity (its low 8 bits, as the plugin is sent them). progress names the
    // recording and its place in the dump; frames are filled in as it goes.
    renderedNote render(int note, int velocity, frameSink& sink, dumpProgress progress);

    // The blocks a note of the settings records without note-end detection, when it is not
    // held on.
    long long noteBlocks() const { return lastBlock; }
    // The block after which the note-off is sent, when the note is not held on.
    long long keyDownBlocks() const { return noteOffBlock; }
    // The frames a note of the settings records without note-end detection; 0 with it.
    long long plannedFrames() const;

private:
    renderedNote record(frameSink& sink, dumpProgress& progress);
    // Keeps the mean power of a block just recorded, for the judge and the release, and tells
    // the judge its largest magnitude.
    void measure(float mean, float peak);

    machineBody& machine;
    const dumpSettings& settings;
    dumpObserver& observer;
    long long noteOffBlock;
    long long lastBlock;
    long long maximumBlock;
    long long longestHoldBlock; // the note-off comes after this block at the latest
    silenceLevel silence;       // the end threshold
    std::vector<float> power;   // of each block of the note so far, both channels
    sustainJudge judge;
};

// The most frames a note of settings records: its longest length, held on for as long as it may.
long long longestRecordingFrames(const dumpSettings& settings);

// Milliseconds as frames at rate: ms * rate * 0.001 in extended precision, rounded once.
float framesOf(long milliseconds, int rate = 44100);

} // namespace kelvanorix
