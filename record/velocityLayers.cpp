/*
 * Splits a velocity range into layers and gives the top velocity of each, the last being the top
 * of the range. A curve places the tops, then a pass upwards and one downwards make them distinct
 * whole numbers within the range.
 */
#include "record/velocityLayers.h"

#include <cmath>
#include <string_view>

namespace kelvanorix {

namespace {

constexpr int mostLayers = 16;

// Where along the range the top of the share of layer j (1 to count) lies, from 0 to 1.
double shareTop(double x, velocityResponse response) {
    switch (response) {
    case velocityResponse::exponential:
        return 1.0 - (1.0 - x) * (1.0 - x); // the shares narrow towards the top
    case velocityResponse::logarithmic:
        return x * x; // ... towards the bottom
    case velocityResponse::linear:
        break;
    }
    return x;
}

bool wholeNumber(std::string_view text, int& value) {
    // Three digits at most keep the value below 1000, far from overflow.
    if (text.empty() || text.size() > 3)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

valueList velocityLayers(int count, velocityResponse response, int low, int high) {
    if (count < 1 || count > mostLayers)
        return {{}, "--velocity-layers takes 1 to 16 layers, not " + std::to_string(count)};
    // Room for every layer is what keeps the downward pass below from going under low.
    if (high - low + 1 < count)
        return {{},
                "the range " + std::to_string(low) + "-" + std::to_string(high) + " holds " +
                    std::to_string(high - low + 1) + " velocities, fewer than " +
                    std::to_string(count) + " layers"};
    valueList list;
    const double span = high - low + 1;
    for (int j = 1; j <= count; ++j) {
        // Four linear layers over 1-127 have tops at 31.75, 63.5, 95.25 and 127, which round to
        // 32, 64, 95 and 127.
        const double top = low - 1 + span * shareTop(static_cast<double>(j) / count, response);
        int velocity = std::max(low, static_cast<int>(std::lround(top)));
        // Four exponential layers over 1-4 round to 2, 3, 4 and 4; the last is moved up to 5.
        if (!list.values.empty() && velocity <= list.values.back())
            velocity = list.values.back() + 1;
        list.values.push_back(velocity);
    }
    // Moved up, the top layers may pass high: they come back down, each below the next.
    list.values.back() = high;
    // That example, now 2, 3, 4, 4, becomes 1, 2, 3, 4. A single layer skips the loop.
    for (std::size_t j = list.values.size() - 1; j-- > 0;)
        list.values[j] = std::min(list.values[j], list.values[j + 1] - 1);
    return list;
}

valueList parseVelocityRange(const std::string& text) {
    const std::size_t dash = text.find('-');
    int low = 0;
    int high = 0;
    // The dash is tested first because npos + 1 wraps to 0. In "1-2-3" the second half is "2-3",
    // which wholeNumber refuses.
    if (dash == std::string::npos || !wholeNumber(std::string_view(text).substr(0, dash), low) ||
        !wholeNumber(std::string_view(text).substr(dash + 1), high) || low < 1 || high > 127 ||
        low > high)
        return {{},
                "--velocity-range takes two velocities from 1 to 127, the lower first, such as "
                "1-127, not \"" +
                    text + "\""};
    return {{low, high}, ""};
}

} // namespace kelvanorix
