// The LV2 machine on the fixture bundle (tests/plugins/lv2) and on ZynAddSubFX, which needs the
// worker and the options. The tests' LV2_PATH holds both.

#include "lv2host/lv2Machine.h"
#include "kernel/sampleRoutines.h"
#include "lv2host/lv2Catalogue.h"
#include "tests/support/audioSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

const char* const sine = "urn:kelvanorix:fixture:sine";

// Plays note for frames in blocks of 64, then lets it go and plays as long again: the left
// channel, and whether the right one was the same throughout.
struct played {
    std::vector<float> left;
    bool sameOnBothSides = true;
};

played play(lv2Machine& machine, int note, int velocity, int frames) {
    played result;
    machine.noteOn(0, static_cast<std::int8_t>(note), velocity);
    bool held = true;
    for (int done = 0; done < 2 * frames; done += 64) {
        if (held && done >= frames)
            held = !machine.noteOff(0);
        machine.work(&machine.signal, 64);
        const float* left = machine.signal.channel[0];
        result.left.insert(result.left.end(), left, left + 64);
        result.sameOnBothSides =
            result.sameOnBothSides && std::equal(left, left + 64, machine.signal.channel[1]);
    }
    return result;
}

float peakOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    return peakLevel(x.data() + from, static_cast<int>(to - from));
}

// The control input is a parameter at its default, the presets are programs in the order of
// their URIs, each giving its level; a note is a sine at the level times the velocity, on both
// sides, and dies away after its note-off.
TEST(Lv2Machine, FixtureSineTakesPresetsParametersAndNotes) {
    lv2Machine machine;
    ASSERT_TRUE(machine.load(sine)) << machine.loadFailure();
    EXPECT_STREQ(machine.name, "Fixture Sine");
    EXPECT_EQ(machine.kind, kindInstrument);
    EXPECT_EQ(machine.audioOutputs, 2);
    ASSERT_EQ(machine.nParams, 1);
    EXPECT_STREQ(machine.params[0].name, "Level");
    EXPECT_FLOAT_EQ(machine.getParameter(0), 0.5f);
    ASSERT_EQ(machine.nPrograms, 2);
    EXPECT_STREQ(machine.programNames[0].data(), "Loud");
    EXPECT_STREQ(machine.programNames[1].data(), "Quiet");

    const played plain = play(machine, 69, 127, 4410);
    EXPECT_NEAR(peakOf(plain.left, 0, 4410), 0.5f, 0.01f);
    EXPECT_TRUE(plain.sameOnBothSides);
    EXPECT_LT(peakOf(plain.left, 4410 + 1024, plain.left.size()), 1e-6f); // 20 ms of release
    EXPECT_NEAR(testing::fundamental(plain.left, 0, 4096, 440.0), 440.0, 1.0);

    const struct {
        int program;
        int velocity;
        float peak;
    } rows[] = {{1, 127, 0.1f}, {0, 127, 0.9f}, {0, 64, 0.9f * 64 / 127}};
    for (const auto& row : rows) {
        ASSERT_TRUE(machine.setProgram(row.program));
        EXPECT_NEAR(peakOf(play(machine, 69, row.velocity, 4410).left, 0, 4410), row.peak, 0.01f)
            << row.program << " " << row.velocity;
    }
    machine.setParameter(0, 0.25f);
    EXPECT_NEAR(peakOf(play(machine, 69, 127, 4410).left, 0, 4410), 0.25f, 0.01f);
}

// Made again at another rate, the plugin keeps its values and plays at the pitch of the rate.
TEST(Lv2Machine, ANewRateKeepsTheSound) {
    lv2Machine machine;
    ASSERT_TRUE(machine.load(sine)) << machine.loadFailure();
    machine.setParameter(0, 0.25f);
    ASSERT_TRUE(machine.setSampleRate(48000));
    const played at48 = play(machine, 69, 127, 4800);
    EXPECT_NEAR(peakOf(at48.left, 0, 4800), 0.25f, 0.01f);
    // 440 Hz at 48 kHz is 109.1 frames a period, read as if at 44.1 kHz.
    EXPECT_NEAR(testing::fundamental(at48.left, 0, 4096, 404.25), 440.0 * 44100 / 48000, 1.0);
}

// The sound a machine gives goes to another on another program, which then plays it.
TEST(Lv2Machine, TheSoundTravelsAsState) {
    lv2Machine quiet;
    lv2Machine loud;
    ASSERT_TRUE(quiet.load(sine) && loud.load(sine));
    quiet.setProgram(1);
    soundState sound;
    ASSERT_TRUE(quiet.readSound(false, sound));
    EXPECT_TRUE(sound.opaque);
    EXPECT_FALSE(quiet.readSound(true, sound)); // no bank: the presets stay in the bundle
    ASSERT_TRUE(quiet.readSound(false, sound));
    EXPECT_EQ(loud.applySound(sound), "");
    EXPECT_NEAR(peakOf(play(loud, 69, 127, 4410).left, 0, 4410), 0.1f, 0.01f);

    lv2Machine other;
    ASSERT_TRUE(other.load("urn:kelvanorix:fixture:monoCrash"));
    EXPECT_EQ(other.applySound(sound), "The sound is another plugin's.");
    sound.chunk = {'n', 'o'};
    EXPECT_NE(loud.applySound(sound), "");
}

// One output is heard on both sides.
TEST(Lv2Machine, AMonoPluginIsHeardOnBothSides) {
    lv2Machine machine;
    ASSERT_TRUE(machine.load("urn:kelvanorix:fixture:monoCrash")) << machine.loadFailure();
    EXPECT_EQ(machine.audioOutputs, 1);
    const played p = play(machine, 48, 127, 4410);
    EXPECT_GT(peakOf(p.left, 0, 4410), 0.4f);
    EXPECT_TRUE(p.sameOnBothSides);
}

// A plugin that asks for the URID map under its deprecated name, the URI map, loads and plays
// (the MIDI event type it maps reaches it as the host's own).
TEST(Lv2Machine, TheDeprecatedUriMapIsGiven) {
    lv2Machine machine;
    ASSERT_TRUE(machine.load("urn:kelvanorix:fixture:oldMap")) << machine.loadFailure();
    EXPECT_NEAR(peakOf(play(machine, 69, 127, 4410).left, 0, 4410), 0.5f, 0.01f);
}

TEST(Lv2Machine, RefusalsSayWhy) {
    const struct {
        const char* uri;
        const char* says;
    } rows[] = {
        {"urn:kelvanorix:fixture:fixedBlock",
         "the plugin needs the LV2 feature http://lv2plug.in/ns/ext/buf-size#fixedBlockLength, "
         "which Kelvanorix does not provide"},
        {"urn:kelvanorix:fixture:absent",
         "no LV2 plugin \"urn:kelvanorix:fixture:absent\" is installed"},
        {"/usr/lib/lv2/Nekobi.lv2", "no LV2 plugin \"/usr/lib/lv2/Nekobi.lv2\" is installed"},
    };
    for (const auto& row : rows) {
        lv2Machine machine;
        EXPECT_FALSE(machine.load(row.uri));
        EXPECT_EQ(machine.loadFailure(), row.says);
        // A machine that holds no plugin computes silence.
        machine.noteOn(0, 60, 127);
        machine.work(&machine.signal, 64);
        EXPECT_EQ(peakLevel(machine.signal.channel[0], 64), 0.0f);
    }
}

// A bundle names its plugin when it holds one instrument; one of several is named by URI.
TEST(Lv2Catalogue, BundlesAndUrisNameTheirPlugins) {
    std::string whyNot;
    const auto nekobi = lv2Reference("/usr/lib/lv2/Nekobi.lv2", whyNot);
    ASSERT_TRUE(nekobi) << whyNot;
    EXPECT_EQ(*nekobi, (pluginReference{"lv2", "/usr/lib/lv2/Nekobi.lv2",
                                        "http://distrho.sf.net/plugins/Nekobi"}));
    EXPECT_TRUE(lv2Reference("http://distrho.sf.net/plugins/Nekobi", whyNot));
    EXPECT_FALSE(lv2Reference("/usr/lib/vst/Nekobi-vst.so", whyNot));
    whyNot.clear();
    EXPECT_FALSE(lv2Reference("/usr/lib/lv2/MVerb.lv2", whyNot));
    EXPECT_EQ(whyNot, "The LV2 bundle \"/usr/lib/lv2/MVerb.lv2\" holds no instrument.");
}

// ZynAddSubFX needs the worker and the options, and keeps its patch in its state: a preset
// played after another sounds unlike it.
TEST(Lv2Machine, ZynAddSubFxPlaysItsPresets) {
    lv2Machine machine;
    ASSERT_TRUE(machine.load("http://zynaddsubfx.sourceforge.net")) << machine.loadFailure();
    ASSERT_GT(machine.nPrograms, 1000);
    const auto programNamed = [&machine](const std::string& name) {
        for (int p = 0; p < machine.nPrograms; ++p)
            if (machine.programNames[static_cast<std::size_t>(p)].data() == name)
                return p;
        return -1;
    };
    const int organ = programNamed("Collection: 0050-Soft Organ.xiz");
    ASSERT_GE(organ, 0);
    ASSERT_TRUE(machine.setProgram(organ));
    const played p = play(machine, 60, 100, 22050);
    EXPECT_GT(peakOf(p.left, 0, 22050), 0.01f);
    EXPECT_NEAR(testing::fundamental(p.left, 4410, 8820, 261.6), 261.6, 3.0);
}

} // namespace
} // namespace kelvanorix
