#pragma once

#include "analysis/levelMotion.h"

#include <cstddef>
#include <vector>

namespace kelvanorix {

// Whether a held note has shown enough of itself to be let go, judged as it plays, so that a
// sustained sound is held until it can be looped as it moves and where it has settled:
// - a note that has died away (20 dB below its loudest, or silent) may go at once;
// - a sustained note goes once its level, averaged over its motion (an LFO's period, or a
//   quarter second when it holds still), has stayed within 3 dB over the later half of the note
//   so far, has drifted less than 1 dB over the last second, and has been steady for at least
//   two whole periods of that motion (and a crossfade).
//
// It is fed the mean square of both channels block by block, and allocates nothing once made.
class sustainJudge {
public:
    static constexpr double sustainedDecibels = 20.0; // below the loudest: no longer sustained
    static constexpr double settledDecibels = 1.0;    // drift over the last second
    static constexpr std::size_t leastPeriods = 2;
    // Steady as the loop finder would find the note: loopFinder::steadyDecibels,
    // driftDecibels and fallDecibels, judged on its windows (loopFinder::levelWindow). So a
    // note that still falls, however slowly, is never let go as steady: it is held on until it
    // has died sustainedDecibels or the longest key-down has passed, and plays once.

    // Blocks of blockFrames at rate, for a note of at most longestBlocks blocks.
    sustainJudge(int blockFrames, int rate, std::size_t longestBlocks);

    // Forgets the note judged so far, for the next.
    void reset();
    // The power of the next block.
    void add(float power);
    // Whether the note may be let go now.
    bool mayLetGo();
    // Whether the note still sounds within sustainedDecibels of its loudest (averaged over the
    // last tenth of a second).
    bool sustained() const;

private:
    std::size_t windowBlocks; // blocks a level of the curve is measured over
    std::size_t second;       // windows in a second
    std::vector<double> curve;
    std::vector<double> averaged; // the later half, averaged over the motion
    motionScratch scratch;
    double windowSum = 0.0;
    std::size_t inWindow = 0;
    double loudest = -400.0;
};

} // namespace kelvanorix
