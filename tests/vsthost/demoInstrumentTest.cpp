// The demo instrument shipped with the tool, played through our host.

#include "kernel/sampleRoutines.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// Renders a note of program: held for heldBlocks, then released; channel 0, blocks of 64.
std::vector<float> render(int program, int note, int heldBlocks, int totalBlocks) {
    testing::diagnosticCapture quiet;
    vstMachine machine;
    // A failed load is recorded but does not stop the render, because the fatal ASSERT form can't
    // be used in a function that returns a value.
    EXPECT_TRUE(machine.load(testing::demoPluginPath().c_str()));
    machine.command(vstMachine::commandSetProgram, program);
    machine.noteOn(0, static_cast<std::int8_t>(note), 127);
    std::vector<float> left;
    for (int block = 0; block < totalBlocks; ++block) {
        // The release goes out before the block with index heldBlocks is rendered, so with
        // heldBlocks 100 the held part is samples 0 to 6399. If heldBlocks is not below
        // totalBlocks, the note is never released.
        if (block == heldBlocks)
            machine.noteOff(0);
        machine.work(&machine.signal, 64);
        left.insert(left.end(), machine.signal.channel[0], machine.signal.channel[0] + 64);
    }
    return left;
}

TEST(DemoInstrument, DescribesItself) {
    testing::diagnosticCapture quiet;
    vstMachine machine;
    ASSERT_TRUE(machine.load(testing::demoPluginPath().c_str()));
    EXPECT_STREQ(machine.name, "Kelvanorix Demo");
    EXPECT_EQ(machine.kind, kindInstrument);
    // Fatal, since the index below needs the entry to exist; the same goes for the parameter
    // count.
    ASSERT_GE(machine.nPrograms, 4);
    EXPECT_STREQ(machine.programNames[0].data(), "Soft Sine");
    ASSERT_GE(machine.nParams, 5);
    for (const parameter& p : machine.params)
        EXPECT_NE(p.name[0], '\0');
    EXPECT_STREQ(machine.params[1].name, "Attack");
    EXPECT_STREQ(machine.params[1].label, "ms");
}

TEST(DemoInstrument, SoundsThenFallsSilentAfterItsRelease) {
    // 400 blocks give 25600 samples. The silence check covers samples 19200 to 25599, starting 200
    // blocks after the release, and demands exact zeros rather than a faint tail.
    const std::vector<float> note = render(0, 60, 100, 400);
    EXPECT_GT(peakLevel(note.data(), 100 * 64), 0.1f);
    EXPECT_LE(peakLevel(note.data(), 100 * 64), 1.0f);
    // Released after 100 blocks; the release lasts well under 300 blocks.
    EXPECT_EQ(peakLevel(note.data() + 300 * 64, 100 * 64), 0.0f);
}

TEST(DemoInstrument, ProgramsDifferAndOutputIsRepeatable) {
    const std::vector<float> sine = render(0, 60, 50, 60);
    // Each render loads a new machine, so this compares two independent runs sample for sample,
    // with no tolerance.
    EXPECT_EQ(render(0, 60, 50, 60), sine);
    for (int program = 1; program < 4; ++program)
        EXPECT_NE(render(program, 60, 50, 60), sine) << "program " << program;
}

} // namespace
} // namespace kelvanorix
