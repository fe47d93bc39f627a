/*
 * Checks the sample loops and the path splitter on small hand-made inputs. The sample tests centre
 * on what NaN turns into and on leaving samples beyond the given count alone; the path tests cover
 * both kinds of separator, empty parts and buffers too small for the result.
 */
#include "kernel/sampleRoutines.h"
#include "kernel/splitPath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// Inside this namespace the name hides the C library function nan that <cmath> may declare
// globally.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(SampleRoutines, PeakLevel) {
    struct row {
        std::vector<float> samples;
        float peak;
    };
    // The peak is the largest absolute value with NaN skipped: 0.25, NaN, -0.75 gives 0.75, and
    // NaN alone gives 0. It is not limited to 1.
    const row rows[] = {
        {{-0.5f, 0.25f, 0.0f}, 0.5f},
        {{nan, nan}, 0.0f},
        {{0.25f, nan, -0.75f}, 0.75f},
        {{nan, -2.0f}, 2.0f},
    };
    for (const row& r : rows)
        EXPECT_EQ(peakLevel(r.samples.data(), static_cast<int>(r.samples.size())), r.peak);
}

TEST(SampleRoutines, ClampLimitsExactlyTheGivenSamples) {
    // The last sample is outside the n given and must stay as it is.
    std::vector<float> samples{1.5f, 0.5f, -2.0f, nan, 0.999f, -0.999f, 1.5f, 7.0f};
    clampSamples(samples.data(), 7);
    // NaN becomes the lower limit, -0.999. Were it left in place, the comparison below would fail,
    // since NaN never equals itself.
    const std::vector<float> expected{0.999f, 0.5f,    -0.999f, -0.999f,
                                      0.999f, -0.999f, 0.999f,  7.0f};
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(clampLimit, 0.999f);
}

TEST(SampleRoutines, MixAddFillZero) {
    float dst[3] = {1.0f, 1.0f, 9.0f};
    const float src[3] = {1.0f, -1.0f, 9.0f};
    // Adds src times gain to dst: 1 + 1 * 0.5 = 1.5 and 1 - 1 * 0.5 = 0.5. These values are exact
    // in binary, so plain equality works; the third element guards the end.
    mixSamples(dst, src, 0.5f, 2);
    EXPECT_EQ(dst[0], 1.5f);
    EXPECT_EQ(dst[1], 0.5f);
    EXPECT_EQ(dst[2], 9.0f);

    float a[2] = {0.25f, 0.25f};
    const float b[2] = {0.25f, 0.25f};
    addSamples(a, b, 2);
    EXPECT_EQ(a[0], 0.5f);
    EXPECT_EQ(a[1], 0.5f);

    fillSamples(a, 0.125f, 1);
    EXPECT_EQ(a[0], 0.125f);
    zeroSamples(a, 2);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[1], 0.0f);
}

TEST(SplitPath, FolderAndFileName) {
    struct row {
        const char* name;
        const char* path;
        const char* filename;
    };
    // The last separator of either kind splits the name and belongs to neither part. A file
    // directly under the root therefore gives an empty folder, just like a bare file name.
    const row rows[] = {
        {"C:\\plugins\\synth.dll", "C:\\plugins", "synth.dll"},
        {"/usr/lib/vst/amsynth_vst.so", "/usr/lib/vst", "amsynth_vst.so"},
        {"C:\\plugins/mixed\\synth.dll", "C:\\plugins/mixed", "synth.dll"},
        {"C:\\plugins\\", "C:\\plugins", ""},
        {"synth.dll", "", "synth.dll"},
        {"/synth.so", "", "synth.so"},
    };
    for (const row& r : rows) {
        // Old text in both buffers shows that an empty part is really written as an empty string.
        char path[1024] = "old";
        char filename[256] = "old";
        splitPath(r.name, path, sizeof path, filename, sizeof filename);
        EXPECT_STREQ(path, r.path) << r.name;
        EXPECT_STREQ(filename, r.filename) << r.name;
    }
}

TEST(SplitPath, CutsToTheBuffers) {
    const std::string longName = std::string(300, 'a') + ".so";
    char path[8];
    char filename[16];
    splitPath(("/x/" + longName).c_str(), path, sizeof path, filename, sizeof filename);
    EXPECT_STREQ(path, "/x");
    // The 16-byte buffer holds 15 characters and the terminator, so the extension is lost with the
    // rest of the 303-character name.
    EXPECT_EQ(std::string(filename), std::string(15, 'a'));
}

} // namespace
} // namespace kelvanorix
