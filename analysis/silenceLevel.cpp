/*
 * Converts the decibel threshold to linear once, at construction.
 */
#include "analysis/silenceLevel.h"

#include <cmath>

namespace kelvanorix {

// Amplitude, not power, hence 20: -60 dB gives 0.001.
silenceLevel::silenceLevel(double thresholdDecibels, bool relative)
    : threshold(static_cast<float>(std::pow(10.0, thresholdDecibels / 20.0))), relative(relative) {}

} // namespace kelvanorix
