#pragma once

#include "check/checkTakes.h"

namespace kelvanorix {

class h8v2_sample;

// A recording read back (the plugin's, or a player's rendering) as a take: its first channel and
// its second, frames long (cut, or padded with silence; -1: as long as the sample), its key up at
// noteOffFrame.
noteTake takeOf(const h8v2_sample& sample, long long noteOffFrame, long long frames = -1);

} // namespace kelvanorix
