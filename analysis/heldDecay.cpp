/*
 * Measures the level of both channels together window by window, cuts the list where the note has
 * first died away, and turns the slope of the line that trend lays through the rest into decibels
 * a second.
 */
#include "analysis/heldDecay.h"

#include "analysis/levelMotion.h"

#include <algorithm>
#include <vector>

namespace kelvanorix {

double heldDecay(const float* left, const float* right, long long from, long long to, int rate) {
    const long long window = std::max(rate / 100, 1);
    std::vector<double> levels;
    for (long long start = from; start + window <= to; start += window) {
        double power = 0.0;
        for (long long i = start; i < start + window; ++i)
            power +=
                static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        levels.push_back(decibelsOf(power / static_cast<double>(2 * window)));
    }
    if (levels.empty())
        return 0.0;
    constexpr double deepest = 60.0;
    const double floor = *std::max_element(levels.begin(), levels.end()) - deepest;
    const auto sounding =
        std::find_if(levels.begin(), levels.end(), [floor](double level) { return level < floor; });
    // Everything from the first window under the floor goes, even louder windows after it, so the
    // line sees one unbroken stretch.
    levels.erase(sounding, levels.end());
    constexpr std::size_t fewest = 3;
    if (levels.size() < fewest)
        return 0.0;
    // With a span of 0, trend gives the move over all the windows, so dividing by their number
    // leaves the slope per window: -0.1 dB a window of 441 frames at 44100 Hz comes out as 10 dB a
    // second.
    const double perWindow = trend(levels, 0, 0) / static_cast<double>(levels.size());
    return std::max(0.0, -perWindow * static_cast<double>(rate) / static_cast<double>(window));
}

} // namespace kelvanorix
