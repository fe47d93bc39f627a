#include "record/timeLeft.h"

#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

// The time left is the time taken for the part done, for the part to come, in words rounded
// as far as an estimate is worth; nothing before a recording is through.
TEST(TimeLeft, JudgesFromThePartDone) {
    const struct {
        int index, count;
        double seconds; // since the first report
        const char* says;
    } rows[] = {
        {0, 10, 30.0, ""}, // the first recording is not through
        {1, 10, 4.0, "about 36 s left"},
        {5, 10, 300.0, "about 5 min left"},
        {2, 100, 150.0, "about 2 h 3 min left"},
        {90, 100, 90.0, "about 10 s left"},
        {10, 10, 50.0, ""}, // through
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        timeLeft left;
        const timeLeft::clock::time_point start{};
        dumpProgress first;
        first.count = row.count;
        left.text(first, start);
        dumpProgress now;
        now.index = row.index;
        now.count = row.count;
        EXPECT_EQ(left.text(now, start + std::chrono::duration_cast<timeLeft::clock::duration>(
                                             std::chrono::duration<double>(row.seconds))),
                  row.says);
    }
}

} // namespace
} // namespace kelvanorix
