#pragma once

#include <span>

namespace kelvanorix {

// How alike two takes of a note are, as a player alternating them would hear it: compared at
// the shift (up to mostTakeShift frames either way) where they correlate best, as a plugin's
// takes may start a few frames apart.
struct takeLikeness {
    double correlation = 0.0; // -1 to 1; 1 for takes alike but for their level
    // The level of their difference, both at their own levels, against the first take's, in dB.
    double differenceDb = 0.0;
};

inline constexpr int mostTakeShift = 256;
// Takes that correlate above this are one sound: a player alternating them gives nothing new.
inline constexpr double alikeCorrelation = 0.999;

// first and later: a channel (or a mix) of each take's opening, as long as is compared.
takeLikeness compareTakes(std::span<const float> first, std::span<const float> later);

} // namespace kelvanorix
