/*
 * Exercises the base machine and its signal buffer directly, with no host around them. Tests fill
 * the public signal, inputs and params arrays by hand, so they also have to set the matching
 * counts (nInputs, nParams) and the worked flag that a sink consults before mixing a source.
 * Results are read back from the sink's own signal and from its peaks.
 */
#include "kernel/machineBody.h"

#include <cmath>
#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

bool allZero(const machineSignal& s) {
    for (const float* channel : s.channel)
        for (int i = 0; i < s.length; ++i)
            if (channel[i] != 0.0f)
                return false;
    return true;
}

TEST(MachineSignal, StartsAndClearsSilent) {
    machineSignal s;
    EXPECT_EQ(s.numChannels, 2);
    EXPECT_EQ(s.length, 2048);
    EXPECT_TRUE(allZero(s));
    s.channel[0][0] = 1.0f;
    // Index 2047 is the last sample of a 2048-sample channel, so clear() has to reach both ends of
    // the buffer and both channels.
    s.channel[1][2047] = -1.0f;
    EXPECT_TRUE(s.clear());
    EXPECT_TRUE(allZero(s));
}

TEST(MachineBody, Defaults) {
    machineBody m;
    EXPECT_EQ(m.kind, kindInstrument);
    EXPECT_FALSE(m.load("anything"));
    EXPECT_TRUE(m.noteOn(0, 60, 100));
    EXPECT_TRUE(m.noteOff(0));
    EXPECT_TRUE(m.noteOffNote(0, 60));
    EXPECT_FALSE(m.command(32, 1));
    EXPECT_FALSE(m.loadState(nullptr));
    EXPECT_FALSE(m.saveState(nullptr));
    // The fill leaves no early terminator: if only the four letters were written, the comparison
    // would see "nonexxxxxxxxxxx" and fail.
    char text[16] = "xxxxxxxxxxxxxxx";
    EXPECT_TRUE(m.getParameterDisplay(0, text));
    EXPECT_STREQ(text, "none");
}

TEST(MachineBody, DefaultWorkSilencesOnlyTheBlock) {
    machineBody m;
    for (float* channel : m.signal.channel)
        for (int i = 0; i < m.signal.length; ++i)
            channel[i] = 0.5f;
    // A stale peak above anything in the block: reading 0 afterwards shows that work replaces the
    // peaks and does not keep a running maximum.
    m.peak[0] = m.peak[1] = 3.0f;
    EXPECT_EQ(m.work(&m.signal, 64), 64);
    for (const float* channel : m.signal.channel) {
        EXPECT_EQ(channel[0], 0.0f);
        EXPECT_EQ(channel[63], 0.0f);
        // Samples 0 to 63 make up the block, so 64 is the first one that must survive.
        EXPECT_EQ(channel[64], 0.5f);
    }
    EXPECT_EQ(m.peak[0], 0.0f);
    EXPECT_EQ(m.peak[1], 0.0f);
    EXPECT_FALSE(m.worked);
}

TEST(MachineBody, DefaultWorkMixesInputsWithPan) {
    machineBody source;
    machineBody sink;
    source.slotIndex = 3;
    sink.inputs[0] = connection{&source, 1.0f, 0.0f};
    sink.nInputs = 1;
    // The first argument is the source's slotIndex, not its position in inputs: the source sits in
    // inputs[0] but is found as 3.
    sink.setInputMix(3, 0.5f, -0.5f);
    // source computes silence when asked; give it a block and mark it computed.
    for (float* channel : source.signal.channel)
        for (int i = 0; i < 64; ++i)
            channel[i] = 0.8f;
    source.worked = true;
    sink.work(&sink.signal, 64);
    // pan -0.5: channel 0 at 0.5, channel 1 at 1.0, times gain 0.5
    EXPECT_FLOAT_EQ(sink.signal.channel[0][10], 0.8f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(sink.signal.channel[1][10], 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(sink.peak[1], 0.4f);
}

// The mix is limited after each input, not once at the end: +0.8, +0.8, -0.8 gives
// 0.999 - 0.8 (limiting only at the end would give 0.8).
TEST(MachineBody, TheMixIsLimitedAfterEveryInput) {
    machineBody sources[3];
    machineBody sink;
    const float levels[3] = {0.8f, 0.8f, -0.8f};
    for (int k = 0; k < 3; ++k) {
        for (float* channel : sources[k].signal.channel)
            for (int i = 0; i < 64; ++i)
                channel[i] = levels[k];
        sources[k].worked = true;
        // Gain 1 and pan 0 pass both channels unscaled, so 0.8 + 0.8 = 1.6 is cut to 0.999 before
        // the third source brings it to 0.199.
        sink.inputs[static_cast<std::size_t>(k)] = connection{&sources[k], 1.0f, 0.0f};
    }
    sink.nInputs = 3;
    sink.work(&sink.signal, 64);
    for (const float* channel : sink.signal.channel)
        EXPECT_FLOAT_EQ(channel[63], 0.999f - 0.8f);
}

TEST(MachineBody, SetInputMixAlwaysAnswersFalse) {
    machineBody source;
    machineBody sink;
    source.slotIndex = 3;
    sink.inputs[0] = connection{&source, 1.0f, 0.0f};
    sink.nInputs = 1;
    // No input comes from slot 4, so nothing changes. The answer is the same as for the successful
    // call below, which is why the stored gain is what tells them apart.
    EXPECT_FALSE(sink.setInputMix(4, 0.25f, 0.5f));
    EXPECT_EQ(sink.inputs[0].gain, 1.0f);
    EXPECT_FALSE(sink.setInputMix(3, 0.25f, 0.5f));
    EXPECT_EQ(sink.inputs[0].gain, 0.25f);
    EXPECT_EQ(sink.inputs[0].pan, 0.5f);
}

TEST(MachineBodyDeathTest, ParameterIndexIsChecked) {
    machineBody m;
    // Storage and count are separate fields and must agree: the index check reads nParams, which
    // makes 1 the last valid index here.
    m.params.resize(2);
    m.nParams = 2;
    EXPECT_EQ(m.getParameter(1), 0.0f);
    EXPECT_TRUE(m.setParameter(1, 0.5f));
    EXPECT_EQ(m.getParameter(1), 0.5f);
    EXPECT_DEATH(m.getParameter(2), "params && index<nParams, machine");
    EXPECT_DEATH(m.work(nullptr, 64), "Assertion failed: input, machine");
}

} // namespace
} // namespace kelvanorix
