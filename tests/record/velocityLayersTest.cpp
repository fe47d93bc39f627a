#include "record/velocityLayers.h"

#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

// Each layer is recorded at the top of its share of the range: equal shares, narrower towards
// the top (exp) or the bottom (log); the top layer at the range's top, every layer its own.
TEST(VelocityLayers, EachResponseSpreadsTheLayers) {
    using enum velocityResponse;
    const struct {
        int count;
        velocityResponse response;
        int low;
        int high;
        std::vector<int> velocities;
    } rows[] = {
        {4, linear, 1, 127, {32, 64, 95, 127}},
        {4, exponential, 1, 127, {56, 95, 119, 127}},
        {4, logarithmic, 1, 127, {8, 32, 71, 127}},
        {1, exponential, 1, 127, {127}},
        {3, linear, 40, 100, {59, 80, 100}},
        {16, logarithmic, 1, 127, {1, 2, 4, 8, 12, 18, 24, 32, 40, 50, 60, 71, 84, 97, 112, 127}},
        {5, exponential, 120, 124, {120, 121, 122, 123, 124}},
        {3, linear, 127, 127, {}},
        {0, linear, 1, 127, {}},
        {17, linear, 1, 127, {}},
    };
    for (const auto& row : rows) {
        const valueList made = velocityLayers(row.count, row.response, row.low, row.high);
        EXPECT_EQ(made.values, row.velocities) << row.count << " " << made.error;
        EXPECT_EQ(made.error.empty(), !row.velocities.empty()) << row.count;
    }
}

TEST(VelocityLayers, RangesReadAsTyped) {
    EXPECT_EQ(parseVelocityRange("1-127").values, (std::vector<int>{1, 127}));
    EXPECT_EQ(parseVelocityRange("40-40").values, (std::vector<int>{40, 40}));
    for (const char* bad : {"0-127", "1-128", "100-40", "40", "-", "a-b", "1-127-3", " 1-127"})
        EXPECT_NE(parseVelocityRange(bad).error, "") << bad;
}

} // namespace
} // namespace kelvanorix
