#pragma once

#include "record/instrumentMap.h"
#include "soundfont/sf_modulator.h"

#include <vector>

namespace kelvanorix {

// A recording's measured velocity response as a bank zone's modulators, velocity to attenuation:
// the player's default (negative concave) with an amount of its own, and beside it a negative
// linear and a negative convex one, their amounts fitted to the curve by least squares, the
// recording's own velocity weighing most, so that it plays at its recorded level. Attenuation
// from modulators is the same in every player, where initialAttenuation is not (FluidSynth
// scales it by 0.4), so the fit uses modulators only. An empty curve gives the default's
// silencing alone (amount 0): the recording plays at its level at every velocity.
std::vector<sf_modulator> velocityModulators(const std::vector<velocityPoint>& curve,
                                             int recordedVelocity);

// The attenuation in dB the velocity-to-attenuation modulators give at velocity.
double modulatedAttenuation(const std::vector<sf_modulator>& modulators, int velocity);

} // namespace kelvanorix
