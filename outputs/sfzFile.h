#pragma once

#include "record/dumpPlan.h"

#include <string>
#include <vector>

namespace kelvanorix {

// One region of an SFZ file: a recording's WAV file and what it answers for.
struct sfzRegion {
    int programIndex = 0;
    std::string sample; // relative to the .sfz file, with forward slashes
    bool keyRange = false;
    valueRange keys;
    int rootKey = 60;
    bool velocityRange = false;
    valueRange velocities;
    bool looped = false;
    long long loopStart = 0;
    long long loopEnd = 0; // the frame after the loop
    double releaseSeconds = 0.0;
    bool tracksVelocity = true; // false: amp_veltrack=0, each layer at its recorded level
};

// The text of an SFZ file for the regions of a dump: a comment naming what wrote it, one
// <group> per program when there are several, and one <region> per recording with its
// sample, key and velocity ranges, pitch centre, sustain loop (loop_sustain, whose loop_end
// is the loop's last frame, or no_loop: some readers loop a sample whose region says nothing),
// velocity tracking and release. The sample opcode ends its line, so that a path with
// spaces reads whole.
std::string sfzText(const dumpPlan& plan, const std::vector<sfzRegion>& regions);

} // namespace kelvanorix
