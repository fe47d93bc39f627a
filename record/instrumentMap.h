#pragma once

#include "analysis/loopFinder.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"
#include "record/noteRenderer.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kelvanorix {

// One point of a recording's velocity response: at velocity, the plugin's level in dB against
// its level at the velocity the recording was made at.
struct velocityPoint {
    int velocity = 127;
    double decibels = 0.0;
};

// A recording as the instrument plays it: the keys and velocities that reach it, the key at
// which it sounds as recorded, its sustain loop and its release.
struct mappedRecording {
    std::size_t recording = 0; // of the plan
    int programIndex = 0;
    bool keyRange = false; // false: a single note's recording answers for every key
    valueRange keys;
    bool velocityRange = false; // only with several layers
    valueRange velocities;
    int rootKey = 60;
    int velocity = 127; // it was recorded at
    std::optional<sustainLoop> loop;
    long long frames = 0; // in its file
    // How long the sound takes to fall 60 dB once the key is let go, as the plugin's did (each
    // writer turns it into its player's release); 0: none, the player's default.
    double releaseSeconds = 0.0;
    // The release time for a player whose release envelope falls releaseDecibels over it (see
    // analysis/releaseTime); with a release sample, the short crossfade into it; 0: none.
    double releaseFor(double releaseDecibels) const;
    // Its release is a sample of its own too (plan.releaseFileName), which the player starts as
    // the key is let go; the recording itself then only crossfades into it.
    bool releaseSample = false;
    // With a release sample that is the release probe's (renderedNote::heldDecay): how fast the
    // note fell while held, in dB a second; a player that can attenuates the release sample by
    // it for the time held after the probe's key-up. 0: as recorded, however long it was held.
    double releaseDecay = 0.0;
    bool tracksVelocity = true; // false: each layer plays at its recorded level
    // How loud the plugin played the velocities the recording answers for, rising, measured at
    // the probed note nearest to its own (dumpPlan::probedVelocities); the instrument follows it
    // in place of tracksVelocity. Empty: not measured.
    std::vector<velocityPoint> velocityCurve;
    // Its place, from 1, among the takes kept of its note and layer, which a player plays in
    // turn, and how many there are (numberTakes).
    int seqPosition = 1;
    int seqLength = 1;
};

// The instrument a dump makes, built once as its recordings are finished, in the order they
// are: every writer (the bank's zones, the WAV files' instrument chunks, the SFZ regions) reads
// what a recording answers for from here.
class instrumentMap {
public:
    instrumentMap(const dumpSettings& settings, const dumpPlan& plan);

    // Recording index of the plan is made as note says, looping as loop says.
    const mappedRecording& add(std::size_t index, const renderedNote& note,
                               const std::optional<sustainLoop>& loop);
    // Once every recording is known, those made share the keys of those the plugin failed on,
    // so a note left out leaves no hole. Answers the places in recordings() whose keys changed.
    std::vector<std::size_t> coverSkippedKeys();
    // A take its plugin played alike(kept, later) to a take of its note and layer kept before
    // it adds nothing: it leaves the map. Answers the recordings that left.
    std::vector<std::size_t>
    dropRepeatedTakes(const std::function<bool(std::size_t kept, std::size_t later)>& alike);
    // Gives every recording its seqPosition and seqLength among the takes kept.
    void numberTakes();
    // Once every recording is known, gives each its velocityCurve from the levels measured.
    void followVelocity();

    const std::vector<mappedRecording>& recordings() const { return mapped; }
    bool empty() const { return mapped.empty(); }

private:
    // keys without those that switch programs (programsBehindSwitches), which play no note.
    valueRange playable(valueRange keys) const;

    const dumpSettings& settings;
    const dumpPlan& plan;
    std::vector<mappedRecording> mapped;
    // The levels measured at each probed note, by program and note.
    std::map<std::pair<int, int>, std::vector<float>> probedLevels;
};

} // namespace kelvanorix
