#pragma once

namespace kelvanorix {

struct dumpSettings;

// How loud a dump writes its recordings: normalising targets normalizedPeakDb, and lifts no
// recording by more than largestGainDb, nor one whose peak is at or below silentPeakDb: a noise
// floor or a denormal offset is not to become a -1 dBFS blast.
inline constexpr double normalizedPeakDb = -1.0;
inline constexpr double largestGainDb = 60.0;
inline constexpr double silentPeakDb = -90.0;

// The level of decibels, as a factor.
double levelOf(double decibels);

// The gain a recording of peak gets in a dump of settings (1 without normalisation); loudest is
// the loudest peak of the dump, for normalising the whole bank.
double normalizingGain(const dumpSettings& settings, float peak, float loudest);

} // namespace kelvanorix
