#pragma once

namespace kelvanorix {

// Plain loops over samples 0 .. n-1 of float buffers. None of them allocates.

void zeroSamples(float* buffer, int n);
void fillSamples(float* buffer, float value, int n);

// dst[i] = src[i] * gain + dst[i], computed in extended precision.
void mixSamples(float* dst, const float* src, float gain, int n);

// dst[i] = src[i] + dst[i]
void addSamples(float* dst, const float* src, int n);

// The largest absolute value; NaN samples never win.
float peakLevel(const float* buffer, int n);

// The largest value a recording may hold: the float nearest to 0.999.
inline constexpr float clampLimit = 0.999f;

// Sets every sample that is not a finite number to 0; answers how many there were.
int replaceNonFinite(float* buffer, int n);

// Limits each sample to -0.999 .. +0.999; a NaN becomes -0.999.
void clampSamples(float* buffer, int n);

} // namespace kelvanorix
