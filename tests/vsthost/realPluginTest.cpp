// Plugins from Debian's packages, loaded and played by our host. They are installed by ./test;
// a missing one fails here rather than being skipped.

#include "kernel/sampleRoutines.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace kelvanorix {
namespace {

const std::string amsynth = "/usr/lib/vst/amsynth_vst.so";
const std::string kars = "/usr/lib/vst/Kars-vst.so";
const std::string freeverb = "/usr/lib/vst/MaFreeverb-vst.so";
const std::string lspCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

// The flag identical starts true and is only ever and-ed, so a single differing block leaves it
// false for good.
struct peaks {
    float left = 0.0f;
    float right = 0.0f;
    bool identical = true;
};

// Plays middle C for one second in blocks of 64 frames.
peaks playMiddleC(vstMachine& machine, int velocity) {
    peaks result;
    machine.noteOn(0, 60, velocity);
    // The division drops the remainder: 44100 / 64 is 689 blocks, or 44096 frames, four short of a
    // full second at 44100 Hz.
    for (int block = 0; block < 44100 / 64; ++block) {
        machine.work(&machine.signal, 64);
        const float* left = machine.signal.channel[0];
        const float* right = machine.signal.channel[1];
        // The next call of work refills the same buffers, so the levels must be taken block by
        // block.
        result.left = std::max(result.left, peakLevel(left, 64));
        result.right = std::max(result.right, peakLevel(right, 64));
        result.identical = result.identical && std::equal(left, left + 64, right);
    }
    // No block is played after this, so the peaks cover the held note and not its release.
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

// amsynth ignores a note-off whose velocity byte is no MIDI data byte; with a valid one its
// notes release. Program 3583 (a held tone) falls silent right after the key is let go.
TEST(RealPlugins, AmsynthReleasesItsNotes) {
    testing::diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(amsynth.c_str()));
    // Programs count from 0, so 3583 is the last of the 3584 that the test above expects.
    machine.command(vstMachine::commandSetProgram, 3583);
    machine.noteOn(0, 48, 127);
    constexpr int heldBlocks = 44100 / 64;
    float heldPeak = 0.0f;
    int block = 0;
    // The count silent holds blocks in a row with a left peak of at most 0.01; the loop ends at
    // the 101st. The second condition stops a note that never ends after 41343 blocks, about 60 s.
    for (int silent = 0; silent <= 100 && block < 60 * 44100 / 64; ++block) {
        if (block == heldBlocks)
            machine.noteOff(0);
        machine.work(&machine.signal, 64);
        const float peak = peakLevel(machine.signal.channel[0], 64);
        if (block < heldBlocks)
            heldPeak = std::max(heldPeak, peak);
        silent = peak > 0.01f ? 0 : silent + 1;
    }
    EXPECT_GT(heldPeak, 0.1f);
    // The count includes the 101 silent blocks that ended the loop. The limit is 689 + 1378 =
    // 2067, so the last audible block may be number 1964 at the latest, about 1.85 s after the
    // note-off.
    EXPECT_LT(block, heldBlocks + 2 * 44100 / 64) << "still sounding 2 s after the note-off";
}

// lsp-plugins export only the entry of VST 2.4, "VSTPluginMain".
TEST(RealPlugins, LspPluginsLoadThroughTheVst24Entry) {
    testing::diagnosticCapture quiet;
    void* const library = dlopen(lspCompressor.c_str(), RTLD_NOW);
    // This must stop the test: with glibc a null handle makes dlsym search the whole process,
    // where the lookup of main would mean something else.
    ASSERT_NE(library, nullptr) << lspCompressor << " (Debian package lsp-plugins-vst)";
    EXPECT_EQ(dlsym(library, "main"), nullptr);
    dlclose(library);
    vstMachine machine;
    ASSERT_TRUE(machine.load(lspCompressor.c_str())) << machine.loadFailure();
    EXPECT_EQ(machine.kind, kindEffect);
    EXPECT_GT(machine.nParams, 10);
    EXPECT_EQ(machine.work(&machine.signal, 256), 256);
}

TEST(RealPlugins, KarsMonoOutputArrivesInBothChannels) {
    testing::diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(kars.c_str()))
        << kars << " (Debian package dpf-plugins-vst) did not load";
    EXPECT_EQ(machine.kind, kindInstrument);
    const peaks p = playMiddleC(machine, 100);
    EXPECT_GT(p.left, 0.01f);
    // Both sides are compared sample by sample, so the level checked on the left holds for the
    // right too.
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
