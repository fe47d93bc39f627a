// Plugins from Debian's packages, loaded and played by our host. They are installed by ./test;
// a missing one fails here rather than being skipped.

#include "kernel/sampleRoutines.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace kelvanorix {
namespace {

const std::string amsynth = "/usr/lib/vst/amsynth_vst.so";
const std::string kars = "/usr/lib/vst/Kars-vst.so";
const std::string freeverb = "/usr/lib/vst/MaFreeverb-vst.so";

struct peaks {
    float left = 0.0f;
    float right = 0.0f;
    bool identical = true;
};

// Plays middle C for one second in blocks of 64 frames.
peaks playMiddleC(vstMachine& machine, int velocity) {
    peaks result;
    machine.noteOn(0, 60, velocity);
    for (int block = 0; block < 44100 / 64; ++block) {
        machine.work(&machine.signal, 64);
        const float* left = machine.signal.channel[0];
        const float* right = machine.signal.channel[1];
        result.left = std::max(result.left, peakLevel(left, 64));
        result.right = std::max(result.right, peakLevel(right, 64));
        result.identical = result.identical && std::equal(left, left + 64, right);
    }
    machine.noteOff(0);
    return result;
}

TEST(RealPlugins, Amsynth) {
    testing::diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(amsynth.c_str()))
        << amsynth << " (Debian package amsynth) did not load";
    EXPECT_EQ(machine.kind, kindInstrument);
    EXPECT_STREQ(machine.name, "amsynth");
    ASSERT_EQ(machine.nPrograms, 3584);
    const auto named = std::count_if(machine.programNames.begin(), machine.programNames.end(),
                                     [](const programName& n) { return n[0] != '\0'; });
    EXPECT_GT(named, 3400);
    EXPECT_NE(machine.programNames[0][0], '\0');
    const peaks p = playMiddleC(machine, 100);
    EXPECT_GT(p.left, 0.01f);
    EXPECT_GT(p.right, 0.01f);
}

TEST(RealPlugins, KarsMonoOutputArrivesInBothChannels) {
    testing::diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(kars.c_str()))
        << kars << " (Debian package dpf-plugins-vst) did not load";
    EXPECT_EQ(machine.kind, kindInstrument);
    const peaks p = playMiddleC(machine, 100);
    EXPECT_GT(p.left, 0.01f);
    EXPECT_TRUE(p.identical);
}

TEST(RealPlugins, FreeverbIsAnEffect) {
    testing::diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(freeverb.c_str())) << freeverb << " (Debian package dpf-plugins-vst)";
    EXPECT_EQ(machine.kind, kindEffect);
    EXPECT_EQ(machine.work(&machine.signal, 256), 256);
}

} // namespace
} // namespace kelvanorix
