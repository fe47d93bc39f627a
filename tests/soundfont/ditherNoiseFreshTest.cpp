// Runs in a process of its own: the noise generator's state is process-wide and never reset,
// so only the first bank of a process shows the sequence from its start.

#include "soundfont/ditherNoise.h"
#include "soundfont/sf_data.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace kelvanorix {
namespace {

// The first points of a bank of silence, whose values are the rounded noise alone.
std::vector<int> firstPoints(const std::string& path, int count) {
    sf_data bank;
    auto sample = std::make_unique<h8v2_sample>();
    sample->setSize(2, 8);
    bank.samples.add(std::move(sample), 0);
    EXPECT_TRUE(bank.write(path));
    const std::string bytes = testing::readFile(path);
    const std::size_t smpl = bytes.find("smpl") + 8;
    std::vector<int> points;
    for (int i = 0; i < count; ++i)
        points.push_back(static_cast<std::int16_t>(testing::le16At(bytes, smpl + 2 * i)));
    return points;
}

TEST(DitherNoise, FirstBankOfAProcessAndTheNext) {
    testing::temporaryFolder folder;
    testing::diagnosticCapture quiet;
    EXPECT_EQ(firstPoints(folder.file("first.sf2"), 8), (std::vector<int>{0, 0, 0, 1, 0, 1, 1, 1}));

    // The second bank goes on where the first left off (16 points, the zero points after
    // them taking no noise), rather than starting the sequence again.
    std::uint32_t state = 381296920;
    for (int i = 0; i < 16; ++i)
        state = ditherNoiseDetail::next(state);
    std::vector<int> expected;
    for (int i = 0; i < 8; ++i) {
        state = ditherNoiseDetail::next(state);
        expected.push_back(state / ditherNoiseDetail::scale > 0.5 ? 1 : 0);
    }
    EXPECT_EQ(firstPoints(folder.file("second.sf2"), 8), expected);
    EXPECT_NE(expected, (std::vector<int>{0, 0, 0, 1, 0, 1, 1, 1}));
}

// Channels of odd and even lengths take the noise in the order of their points, left channel
// then right, sample after sample; the zero points after each take none.
TEST(DitherNoise, RunsOfEveryLengthTakeItInOrder) {
    testing::temporaryFolder folder;
    testing::diagnosticCapture quiet;
    const std::vector<std::int32_t> lengths = {3, 1, 4, 1025};
    sf_data bank;
    for (const std::int32_t frames : lengths) {
        auto sample = std::make_unique<h8v2_sample>();
        sample->setSize(2, frames);
        bank.samples.add(std::move(sample), 0);
    }
    std::uint32_t state = ditherNoiseState;
    ASSERT_TRUE(bank.write(folder.file("runs.sf2")));
    const std::string bytes = testing::readFile(folder.file("runs.sf2"));
    std::size_t at = bytes.find("smpl") + 8;
    for (const std::int32_t frames : lengths)
        for (int channel = 0; channel < 2; ++channel) {
            for (std::int32_t i = 0; i < frames; ++i, at += 2) {
                state = ditherNoiseDetail::next(state);
                ASSERT_EQ(testing::le16At(bytes, at), state / ditherNoiseDetail::scale > 0.5)
                    << frames << " frames, channel " << channel << ", point " << i;
            }
            at += 2 * sf_data::guardPoints;
        }
    EXPECT_EQ(ditherNoiseState, state);
}

} // namespace
} // namespace kelvanorix
