#pragma once

#include <cstdint>

namespace kelvanorix {

// A channel of a bank's sample readied as the bank writes it, in place: scaled by gain, its last
// endFadeFrames faded, every value limited to ±0.999. A sample of endFadeFrames or fewer is not
// faded, as banks always have been (files fade all of such a recording: fadeEnd).
void readyBankPoints(float* points, std::int32_t frames, double gain);

} // namespace kelvanorix
