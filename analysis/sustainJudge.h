#pragma once

#include "analysis/levelMotion.h"
#include "analysis/silenceLevel.h"

#include <cstddef>
#include <vector>

namespace kelvanorix {

// Whether a held note has shown enough of itself to be let go, judged as it plays, so that a
// sustained sound is held until it can be looped as it moves and where it has settled:
// - a note that has died away may go at once: a tenth of a second of it silent as note-end
//   detection hears it (below the end threshold, absolute or under its own peak), or under
//   -90 dBFS;
// - a sustained note goes once its level, averaged over its motion (an LFO's period, or a
//   quarter second when it holds still), has stayed within 3 dB over the later half of the note
//   so far, has drifted less than 1 dB over the last second, and has been steady for at least
//   two whole periods of that motion (and a crossfade).
//
// It is fed the mean square of both channels block by block, and allocates nothing once made.
class sustainJudge {
public:
    // Below the loudest: no longer sustained (a note that is not is given its release by a
    // probe), though it is held on until it has died away or becomes steady.
    static constexpr double sustainedDecibels = 20.0;
    static constexpr double settledDecibels = 1.0; // drift over the last second
    static constexpr std::size_t leastPeriods = 2;
    // Steady as the loop finder would find the note: loopFinder::steadyDecibels,
    // driftDecibels and fallDecibels, judged on its windows (loopFinder::levelWindow). So a
    // note that still falls, however slowly, is never let go as steady: it is held on, its
    // natural decay recorded under the key, until it has died away or the longest key-down has
    // passed, and plays once.

    // Blocks of blockFrames at rate, for a note of at most longestBlocks blocks, dying away
    // where silence begins.
    sustainJudge(int blockFrames, int rate, std::size_t longestBlocks, silenceLevel silence);

    // Forgets the note judged so far, for the next.
    void reset();
    // The power (mean square) and the largest magnitude of the next block.
    void add(float power, float peak);
    // Whether the note may be let go now.
    bool mayLetGo();
    // Whether the note still sounds within sustainedDecibels of its loudest (averaged over the
    // last tenth of a second).
    bool sustained() const;
    // Whether the note has died away.
    bool diedAway() const;

private:
    // The level over the last tenth of a second, in dB.
    double recentLevel() const;

    std::size_t windowBlocks; // blocks a level of the curve is measured over
    std::size_t second;       // windows in a second
    silenceLevel silence;
    long long silentBlocksToDie; // a tenth of a second
    std::vector<double> curve;
    std::vector<double> averaged; // the later half, averaged over the motion
    motionScratch scratch;
    double windowSum = 0.0;
    std::size_t inWindow = 0;
    double loudest = -400.0;
    float peak = 0.0f;
    long long silentBlocks = 0; // in a row, up to the last
};

} // namespace kelvanorix
