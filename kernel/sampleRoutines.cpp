#include "kernel/sampleRoutines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kelvanorix {

void zeroSamples(float* buffer, int n) {
    fillSamples(buffer, 0.0f, n);
}

void fillSamples(float* buffer, float value, int n) {
    for (int i = 0; i < n; ++i)
        buffer[i] = value;
}

void mixSamples(float* dst, const float* src, float gain, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<float>(static_cast<long double>(src[i]) * gain + dst[i]);
}

void addSamples(float* dst, const float* src, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] = src[i] + dst[i];
}

float peakLevel(const float* buffer, int n) {
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float level = std::fabs(buffer[i]);
        if (level > peak)
            peak = level;
    }
    return peak;
}

void clampSamples(float* buffer, int n) {
    // Written as choices of one value or the other, so that they become min and max.
    for (int i = 0; i < n; ++i) {
        const float below = buffer[i] > clampLimit ? clampLimit : buffer[i];
        buffer[i] = below >= -clampLimit ? below : -clampLimit; // a NaN fails the test
    }
}

int replaceNonFinite(float* buffer, int n) {
    // All exponent bits set is an infinity or a NaN; tested on the bits, the loop vectorises.
    constexpr std::uint32_t exponentBits = 0x7F800000u;
    int replaced = 0;
    for (int i = 0; i < n; ++i) {
        const bool finite =
            (std::bit_cast<std::uint32_t>(buffer[i]) & exponentBits) != exponentBits;
        replaced += finite ? 0 : 1;
        buffer[i] = finite ? buffer[i] : 0.0f;
    }
    return replaced;
}

} // namespace kelvanorix
