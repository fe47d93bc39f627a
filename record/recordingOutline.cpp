/*
 * Reduces audio of any length to at most 4096 peaks while passing it on. write fills the last
 * stretch and begins another when that one is full; columns spreads the stretches over the width
 * of a picture, and dcOffset averages the sums that write keeps.
 */
#include "record/recordingOutline.h"

#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cmath>

namespace kelvanorix {

bool recordingOutline::write(const float* left, const float* right, int n) {
    for (int i = 0; i < n;) {
        if (used == 0 || inLast == stretch) {
            // This first happens after 4096 * 64 = 262144 frames: each pair becomes one stretch of
            // 128 in the lower half. The upper half must be zeroed, since a stretch's peak grows
            // by max from what its slot already holds.
            if (used == capacity) { // twice as long each, half as many
                for (int k = 0; k < capacity / 2; ++k)
                    peaks[k] = std::max(peaks[2 * k], peaks[2 * k + 1]);
                std::fill(peaks.begin() + capacity / 2, peaks.end(), 0.0f);
                used = capacity / 2;
                stretch *= 2;
            }
            ++used;
            inLast = 0;
        }
        // The frames that fall in the stretch being filled, in one run.
        const int run = static_cast<int>(std::min<long long>(n - i, stretch - inLast));
        float peak = peaks[static_cast<std::size_t>(used - 1)];
        for (int k = i; k < i + run; ++k)
            peak = std::max(peak, std::max(std::fabs(left[k]), std::fabs(right[k])));
        // Two chains of additions side by side, each in the order of its channel's values.
        double leftSum = sums[0];
        double rightSum = sums[1];
        for (int k = i; k < i + run; ++k) {
            leftSum += left[k];
            rightSum += right[k];
        }
        sums[0] = leftSum;
        sums[1] = rightSum;
        peaks[static_cast<std::size_t>(used - 1)] = peak;
        inLast += run;
        i += run;
    }
    frames += n;
    // The outline already counts these frames when next gets them, even if next then fails.
    return next ? next->write(left, right, n) : true;
}

std::string recordingOutline::failureText() const {
    return next ? next->failureText() : std::string();
}

std::vector<float> recordingOutline::columns(int count) const {
    std::vector<float> result(static_cast<std::size_t>(std::max(count, 0)), 0.0f);
    if (used == 0 || count <= 0)
        return result;
    for (int k = 0; k < used; ++k) {
        // Widened because k * count could overflow an int. With 100 stretches and 10 columns,
        // stretch 37 lands in column 3.
        const auto column = static_cast<std::size_t>(static_cast<long long>(k) * count / used);
        result[column] = std::max(result[column], peaks[static_cast<std::size_t>(k)]);
    }
    // Fewer stretches than columns: the empty columns take the stretch they fall in.
    for (std::size_t c = 1; c < result.size(); ++c)
        if (used < count && result[c] == 0.0f)
            result[c] = peaks[std::min<std::size_t>(c * static_cast<std::size_t>(used) /
                                                        static_cast<std::size_t>(count),
                                                    static_cast<std::size_t>(used - 1))];
    return result;
}

double recordingOutline::dcOffset() const {
    // Without this an empty recording would divide 0 by 0 and give NaN.
    if (frames == 0)
        return 0.0;
    return std::max(std::fabs(sums[0]), std::fabs(sums[1])) / static_cast<double>(frames);
}

recordingOutline recordingOutline::of(const h8v2_sample& sample) {
    recordingOutline outline;
    const std::vector<float>& left = sample.channelData[0];
    // A mono sample stands in for both channels. Each vector must hold at least sample.frames
    // values.
    const std::vector<float>& right = sample.channelData[sample.channels > 1 ? 1 : 0];
    outline.write(left.data(), right.data(), sample.frames);
    return outline;
}

} // namespace kelvanorix
