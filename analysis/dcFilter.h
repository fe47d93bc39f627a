#pragma once

#include <cstdint>

namespace kelvanorix {

// Where removeDcOffset starts to take away: far below anything heard, so that the phase of
// the lowest notes moves by a few degrees at most.
inline constexpr double dcCutoffHz = 5.0;

// Takes a channel's DC offset away with a first-order high-pass at dcCutoffHz, in place,
// starting from silence: an offset that comes with a note goes within about 0.1 s of it.
void removeDcOffset(float* channel, std::int32_t frames, int rate);

} // namespace kelvanorix
