#pragma once

#include "record/valueLists.h"

#include <string>
#include <vector>

namespace kelvanorix {

// How a count of velocity layers spreads over a range of velocities: evenly, more of them near
// the top (exp), where loud notes change most on many instruments, or near the bottom (log).
enum class velocityResponse { linear, exponential, logarithmic };

// The velocity of each of count layers (1 to 16) over low..high (1 <= low <= high <= 127),
// rising: each layer is recorded at the top of its share of the range, the last at high, so
// that every layer answers for as many velocities as the response gives it. Layers that would
// share a velocity are moved up one, so that each is recorded at its own (the range must hold
// count velocities).
valueList velocityLayers(int count, velocityResponse response, int low, int high);

// "1-127", "40-100": the range of --velocity-range, or what is wrong with it.
valueList parseVelocityRange(const std::string& text);

} // namespace kelvanorix
