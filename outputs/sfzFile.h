#pragma once

#include "record/dumpPlan.h"
#include "record/instrumentMap.h"

#include <string>
#include <vector>

namespace kelvanorix {

// The text of an SFZ file for the regions of a dump: comments naming what wrote it and what the
// library says of itself (texts), one
// <group> per program when there are several, and one <region> per recording mapped with its
// sample (in samplesFolder, beside the .sfz file), key and velocity ranges, pitch centre, sustain
// loop (loop_sustain, whose loop_end is the loop's last frame, or no_loop: some readers loop a
// sample whose region says nothing), velocity tracking and release. The sample opcode ends its
// line, so that a path with spaces reads whole.
// With firstSwitch (not -1) and several programs, the groups sit behind key switches: key
// firstSwitch + p chooses program p (sw_lokey, sw_hikey and sw_default in <global>, sw_last in
// each <group>), the first playing until a switch is pressed.
std::string sfzText(const dumpPlan& plan, const std::vector<mappedRecording>& regions,
                    const std::string& samplesFolder, const libraryTexts& texts = {},
                    int firstSwitch = -1);

} // namespace kelvanorix
