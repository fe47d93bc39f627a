// Runs in a process of its own: the noise generator's state is process-wide and never reset,
// so only the first bank of a process shows the sequence from its start.

#include "soundfont/sf_data.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

TEST(DitherNoise, FirstBankOfAProcess) {
    testing::temporaryFolder folder;
    testing::diagnosticCapture quiet;
    sf_data bank;
    auto sample = std::make_unique<h8v2_sample>();
    sample->setSize(2, 8);
    bank.samples.add(std::move(sample), 0);
    ASSERT_TRUE(bank.write(folder.file("first.sf2")));
    const std::string bytes = testing::readFile(folder.file("first.sf2"));
    const std::size_t smpl = bytes.find("smpl") + 8;
    const std::int16_t expected[8] = {0, 0, 0, 1, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<std::int16_t>(testing::le16At(bytes, smpl + 2 * i)), expected[i])
            << i;
}

} // namespace
} // namespace kelvanorix
