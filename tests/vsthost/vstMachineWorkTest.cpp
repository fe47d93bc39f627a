/*
 * Plays blocks through different kinds of plugins and checks the samples left in the machine's
 * signal. Instruments supply the signal themselves, while effects are first given the mixed output
 * of the machines connected to them. Several tests play more than one block, because leftovers of
 * the last block show only from the second on.
 */
#include "kernel/machineHost.h"
#include "platform/floatingPoint.h"
#include "tests/plugins/fixtureLog.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <cfenv>
#include <cmath>
#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

class VstMachineWork : public ::testing::Test {
protected:
    // Uses EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    vstMachine& load(const char* name) {
        EXPECT_TRUE(machine.load(testing::fixturePath(name).c_str())) << name;
        return machine;
    }

    testing::diagnosticCapture quiet;
    vstMachine machine;
};

// Every one of the first n frames of channel c holds value.
::testing::AssertionResult holds(const vstMachine& m, int c, int n, float value) {
    for (int i = 0; i < n; ++i)
        if (!(m.signal.channel[c][i] == value))
            return ::testing::AssertionFailure()
                   << "channel " << c << " frame " << i << " is " << m.signal.channel[c][i];
    return ::testing::AssertionSuccess();
}

TEST_F(VstMachineWork, AnInstrumentsSignalIsThePluginsOutput) {
    load("recorder");
    machine.setParameter(0, 0.5f);
    machine.setParameter(1, -0.25f);
    EXPECT_EQ(machine.work(&machine.signal, 64), 64);
    EXPECT_TRUE(holds(machine, 0, 64, 0.5f));
    EXPECT_TRUE(holds(machine, 1, 64, -0.25f));
    machine.work(&machine.signal, 64);
    EXPECT_TRUE(holds(machine, 0, 64, 0.5f));
    EXPECT_TRUE(machine.worked);
    EXPECT_EQ(machine.peak[0], 0.0f); // the VST machine keeps no peaks
}

TEST_F(VstMachineWork, AccumulatingPluginsAreNeverSummedWithTheLastBlock) {
    load("noReplacing");
    machine.setParameter(0, 0.25f);
    // Such a plugin adds to its output buffer. If that weren't cleared before each block, the
    // blocks would read 0.25, 0.5 and 0.75.
    for (int block = 0; block < 3; ++block) {
        machine.work(&machine.signal, 256);
        EXPECT_TRUE(holds(machine, 0, 256, 0.25f)) << "block " << block;
    }
}

TEST_F(VstMachineWork, MonoOutputIsHeardOnBothSides) {
    load("mono");
    for (int block = 0; block < 2; ++block) {
        machine.work(&machine.signal, 64);
        EXPECT_TRUE(holds(machine, 0, 64, 0.25f));
        EXPECT_TRUE(holds(machine, 1, 64, 0.25f));
    }
}

TEST_F(VstMachineWork, ExtraChannelsGetBuffersOfTheirOwn) {
    // Declares six inputs and four outputs and touches all of them; under the address
    // sanitizer a missing buffer would be caught here.
    load("manyChannels");
    machine.work(&machine.signal, 256);
    EXPECT_TRUE(holds(machine, 0, 256, 0.5f));
    EXPECT_TRUE(holds(machine, 1, 256, 0.25f));
}

TEST_F(VstMachineWork, EffectsAddThePluginToTheirMixedInputs) {
    machineHost host{vstMachine::factory()};
    ASSERT_TRUE(host.loadMachine(1, testing::fixturePath("neverSilent").c_str()));
    ASSERT_TRUE(host.loadMachine(2, testing::fixturePath("effect").c_str()));
    host.connectSlots(1, 2);
    machineBody* const effect = host.machineAt(2);
    effect->setParameter(0, 0.125f);
    effect->setInputMix(1, 1.0f, 0.5f); // channel 1 at half
    // Takes back the worked marks, so that the effect has to have slot 1 worked for this block
    // before it mixes.
    host.resetWorked();
    effect->work(&effect->signal, 64);
    EXPECT_TRUE(host.machineAt(1)->worked);
    // The values are sums of powers of two and so exact in float. Left is 0.5 at full level plus
    // 0.125 from parameter 0; right is 0.5 at half level, 0.25, plus nothing.
    EXPECT_EQ(effect->signal.channel[0][5], 0.5f + 0.125f);
    EXPECT_EQ(effect->signal.channel[1][5], 0.25f + 0.0f);
}

TEST_F(VstMachineWork, DivisionByZeroGivesInfinityAfterTheSetUp) {
    std::fenv_t saved;
    std::fegetenv(&saved);
    feenableexcept(FE_DIVBYZERO); // as a trapping environment would have it
    // This must come after the trap is enabled and before the plugin runs; with the trap still on,
    // the division would raise SIGFPE and end the program.
    setupFloatingPoint();
    load("divideByZero");
    machine.work(&machine.signal, 64);
    // Restored before the check, so the rest of the test program runs in the environment it had
    // before.
    std::fesetenv(&saved);
    EXPECT_TRUE(std::isinf(machine.signal.channel[0][0]));
}

} // namespace
} // namespace kelvanorix
