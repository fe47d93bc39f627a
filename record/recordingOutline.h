#pragma once

#include "record/frameSink.h"

#include <array>
#include <vector>

namespace kelvanorix {

struct h8v2_sample;

// The outline of a recording for a picture of it: the largest magnitude on either channel in
// each stretch of frames; and its DC offset, which a picture does not show. It keeps a fixed number
// of stretches and, when a recording outgrows them, merges them in pairs and makes each twice as
// long, so a note of any length costs the same memory and nothing is allocated while the plugin
// plays.
class recordingOutline : public frameSink {
public:
    // Frames go on to next, if any, as they come.
    explicit recordingOutline(frameSink* next = nullptr) : next(next) {}

    bool write(const float* left, const float* right, int n) override;
    std::string failureText() const override;

    // The outline of frames already recorded.
    static recordingOutline of(const h8v2_sample& sample);
    // columns equal stretches of what was written, each the largest magnitude in it.
    std::vector<float> columns(int count) const;
    // The larger magnitude of the two channels' means: 0 for a recording centred on zero.
    double dcOffset() const;

private:
    static constexpr int capacity = 4096;

    frameSink* next;
    std::array<float, capacity> peaks{};
    int used = 0;           // stretches begun
    long long stretch = 64; // frames in each
    long long inLast = 0;   // frames in the last stretch so far
    long long frames = 0;
    double sums[2] = {0.0, 0.0}; // of each channel's values
};

} // namespace kelvanorix
