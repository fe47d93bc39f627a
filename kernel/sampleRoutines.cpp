#include "kernel/sampleRoutines.h"

#include <algorithm>
#include <cmath>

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
    for (int i = 0; i < n; ++i) {
        if (buffer[i] > clampLimit)
            buffer[i] = clampLimit;
        if (!(buffer[i] >= -clampLimit))
            buffer[i] = -clampLimit;
    }
}

int replaceNonFinite(float* buffer, int n) {
    int replaced = 0;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(buffer[i])) {
            buffer[i] = 0.0f;
            ++replaced;
        }
    return replaced;
}

} // namespace kelvanorix
