#pragma once

#include "soundfont/list.h"
#include "soundfont/sf_gen.h"
#include "soundfont/sf_modulator.h"

namespace kelvanorix {

// One zone of a preset or an instrument: its generators and modulators. The
// modulators go first when a zone is destroyed.
struct sf_zone {
    list<sf_gen> generators;
    list<sf_modulator> modulators;
};

} // namespace kelvanorix
