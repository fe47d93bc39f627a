#pragma once

#include "record/dumpPlan.h"

#include <string>
#include <vector>

namespace kelvanorix {

// A release far from those of the notes beside it is more likely a measurement gone wrong (a
// note that hardly sounded at its probe's key-up, a noise floor taken for a tail) than the
// plugin's: a player who runs up the keyboard hears one note ring on or stop dead.

// How far a release may be from both its neighbours' before it is named: this many times, or
// a fraction as small.
inline constexpr double farReleaseRatio = 5.0;

// The recordings of plan whose zone release (releases, by recording; 0: none known) is more
// than farReleaseRatio times, or less than its reciprocal of, the release of each of its two
// neighbours of its program and layer (the first takes of the recorded notes with a release next
// below and above it; at an end of the row, the two next to it; a row of fewer than three notes
// names none), each as the user reads it: "C-6 (4.04 s where its neighbours have 0.15 s)",
// "C-2 (0.50 s where its neighbours have 0.05 and 0.06 s)".
std::vector<std::string> farReleases(const dumpPlan& plan, const std::vector<double>& releases);

// The same of the recordings' sustain loops (loopSeconds: each loop's length, by recording; 0:
// none), by the same ratio: a loop five times shorter than its neighbours' has more likely taken
// a tremolo's swing, or a stretch of a decay, for the sound's motion.
std::vector<std::string> farLoops(const dumpPlan& plan, const std::vector<double>& loopSeconds);

} // namespace kelvanorix
