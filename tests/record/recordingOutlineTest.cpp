// The outline of a recording for its picture: the loudest frame of each stretch, in the right
// column, however long the recording, from either channel.

#include "record/recordingOutline.h"
#include "soundfont/h8v2_sample.h"

#include <gtest/gtest.h>
#include <vector>

namespace kelvanorix {
namespace {

// frames of silence with one frame of level at spike, on the right channel.
std::vector<float> outlineOf(long long frames, long long spike, float level, int columns) {
    recordingOutline outline;
    std::vector<float> left(1000, 0.0f);
    std::vector<float> right(1000, 0.0f);
    for (long long done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<long long>(1000, frames - done));
        std::fill(right.begin(), right.end(), 0.0f);
        if (spike >= done && spike < done + n)
            right[static_cast<std::size_t>(spike - done)] = -level;
        outline.write(left.data(), right.data(), n);
        done += n;
    }
    return outline.columns(columns);
}

TEST(RecordingOutline, TheLoudestFrameLandsInItsColumn) {
    struct row {
        long long frames;
        long long spike;
        int columns;
        int column; // where the spike shows
    };
    const row rows[] = {
        {64 * 100, 0, 10, 0},
        {64 * 100, 64 * 100 - 1, 10, 9},
        {64 * 100, 64 * 55, 10, 5},
        // Far past the stretches kept: they merge, and the spike stays where it was.
        {64LL * 4096 * 5, 64LL * 4096 * 5 / 4, 8, 2},
        {64LL * 4096 * 5, 64LL * 4096 * 5 - 1, 8, 7},
        // Fewer stretches than columns: each column shows the stretch it falls in.
        {64 * 2, 64, 4, 2},
    };
    for (const row& r : rows) {
        const std::vector<float> outline = outlineOf(r.frames, r.spike, 0.75f, r.columns);
        ASSERT_EQ(outline.size(), static_cast<std::size_t>(r.columns));
        for (int c = 0; c < r.columns; ++c)
            EXPECT_EQ(outline[static_cast<std::size_t>(c)],
                      c == r.column || (r.frames == 128 && c == 3) ? 0.75f : 0.0f)
                << r.frames << " frames, column " << c;
    }
    EXPECT_EQ(outlineOf(0, -1, 0.0f, 3), std::vector<float>(3, 0.0f));
}

TEST(RecordingOutline, OfASampleWithItsOffset) {
    h8v2_sample sample;
    ASSERT_TRUE(sample.setSize(1, 400));
    sample.channelData[0][399] = 0.5f;
    EXPECT_EQ(recordingOutline::of(sample).columns(2), (std::vector<float>{0.0f, 0.5f}));
    EXPECT_DOUBLE_EQ(recordingOutline::of(sample).dcOffset(), 0.5 / 400);
    for (float& value : sample.channelData[0])
        value = -0.25f;
    EXPECT_DOUBLE_EQ(recordingOutline::of(sample).dcOffset(), 0.25);
}

} // namespace
} // namespace kelvanorix
