// LV2 instruments through kelvanorix-cli: Debian's (the DISTRHO plugins, ZynAddSubFX) and the
// fixture bundle, which the tests' LV2_PATH holds beside /usr/lib/lv2.

#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

const std::string nekobiLv2 = "http://distrho.sf.net/plugins/Nekobi";
const std::string nekobiVst = "/usr/lib/vst/Nekobi-vst.so";
const std::string zynLv2 = "http://zynaddsubfx.sourceforge.net";
const std::string sine = "urn:kelvanorix:fixture:sine";
const std::string monoCrash = "urn:kelvanorix:fixture:monoCrash";

using testing::cli;

// The instruments of both formats, Debian's and the fixtures', each with its format and where;
// the effects only with --all.
TEST(Lv2, ListNamesTheInstrumentsOfBothFormats) {
    const auto listed = cli({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    for (const std::string& line :
         {"VST\tinstrument\tNekobi-vst\t" + nekobiVst,
          "LV2\tinstrument\tNekobi\t" + nekobiLv2 + " (/usr/lib/lv2/Nekobi.lv2)",
          "LV2\tinstrument\tZynAddSubFX\t" + zynLv2 + " (/usr/lib/lv2/ZynAddSubFX.lv2)",
          "LV2\tinstrument\tFixture Sine\t" + sine + " ("})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
    EXPECT_EQ(listed.out.find("MVerb"), std::string::npos);
    const auto all = cli({"list", "--all"});
    EXPECT_NE(all.out.find("LV2\teffect\tMVerb\thttp://distrho.sf.net/plugins/MVerb"),
              std::string::npos)
        << all.out;
}

// A name list printed is enough to name an instrument, whatever its case; one no instrument
// has is still a missing file.
TEST(Lv2, AnInstrumentNamedAsListNamesIt) {
    const auto named = cli({"info", "nekobi"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // The probed libraries' own chatter may come first.
    EXPECT_NE(named.err.find("Nekobi: " + nekobiLv2 + "\n"), std::string::npos) << named.err;
    EXPECT_EQ(named.out.rfind("name: Nekobi\n", 0), 0u) << named.out;
    const auto missing = cli({"info", "No Such Synth"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("the plugin file \"No Such Synth\" does not exist"),
              std::string::npos)
        << missing.err;
}

// The libraries are probed in a worker: one that crashes as it is probed is of no kind, and the
// list goes on without it.
TEST(Lv2, AListOutlivesALibraryThatCrashesItsProbe) {
    const std::string fixtures =
        std::filesystem::path(testing::fixturePath("recorder")).parent_path().string();
    ::setenv("VST_PATH", fixtures.c_str(), 1);
    const auto listed = cli({"list", "--all"});
    ::unsetenv("VST_PATH");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    for (const std::string& line : {"VST\t?\tcrashesOnLoad\t" + fixtures + "/crashesOnLoad.so",
                                    "VST\tinstrument\trecorder\t" + fixtures + "/recorder.so",
                                    "VST\teffect\teffect\t" + fixtures + "/effect.so"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
}

// The same notes of Nekobi's LV2 and VST 2 builds, in a worker, record alike: what differs is
// 60 dB below the recording. One worker: Nekobi's oscillator runs on between notes, so a note
// sounds alike only after the same notes before it.
TEST(Lv2, NekobiRecordsAsItsVstBuildDoes) {
    testing::temporaryFolder folder;
    const std::vector<std::string> options = {"--from", "C3",       "--to", "C5",     "--step",
                                              "12",     "--format", "wav",  "--jobs", "1"};
    auto named = [&options](const std::string& base) {
        std::vector<std::string> with = options;
        with.insert(with.end(), {"--name", base});
        return with;
    };
    testing::dumpWithCli(nekobiLv2, folder, named("lv2"));
    testing::dumpWithCli(nekobiVst, folder, named("vst"));
    for (const char* note : {"C-3", "C-4", "C-5"}) {
        const testing::stereo lv2 =
            testing::readWav(folder.file("lv2_" + std::string(note) + ".wav"));
        const testing::stereo vst =
            testing::readWav(folder.file("vst_" + std::string(note) + ".wav"));
        ASSERT_EQ(lv2.left.size(), vst.left.size()) << note;
        std::vector<float> difference(lv2.left.size());
        for (std::size_t i = 0; i < difference.size(); ++i)
            difference[i] = lv2.left[i] - vst.left[i];
        const double level = testing::levelDb(vst.left, 0, vst.left.size());
        EXPECT_GT(level, -40.0) << note;
        EXPECT_LT(testing::levelDb(difference, 0, difference.size()) - level, -60.0) << note;
        EXPECT_EQ(lv2.left, lv2.right) << note; // Nekobi is mono: heard on both sides
    }
}

// ZynAddSubFX's LV2 build needs the worker and the options, and its presets are its programs;
// Kars is a DISTRHO instrument without presets. Banks of both play in FluidSynth at the pitch
// of their keys, within half a semitone: Kars's plucked string is a delay line of whole
// frames, and its high notes are a little flat as the plugin plays them.
TEST(Lv2, DebianInstrumentsBecomeBanksThatPlayRight) {
    const auto info = cli({"info", zynLv2});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\n1: Arpeggios: 0001-Arpeggio1.xiz\n"), std::string::npos)
        << info.out.substr(0, 400);
    const struct {
        std::string plugin;
        std::string program;
    } rows[] = {{zynLv2, "Collection: 0050-Soft Organ"},
                {"http://distrho.sf.net/plugins/Kars", "Default"}};
    for (const auto& row : rows) {
        testing::temporaryFolder folder;
        testing::dumpWithCli(row.plugin, folder,
                             {"--program", row.program, "--from", "C3", "--to", "C5", "--step",
                              "12", "--format", "sf2", "--name", "Bank"});
        testing::bankPlayer player(folder.file("Bank.sf2"));
        ASSERT_TRUE(player.loaded) << row.plugin;
        for (const int key : {48, 60, 72}) {
            const testing::stereo played = player.play(key, 22050);
            const double expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            EXPECT_GT(testing::levelDb(played.left, 2205, 4410), -40.0) << row.plugin << key;
            EXPECT_NEAR(testing::fundamental(played.left, 2205, 4410, expected), expected,
                        expected * 0.029)
                << row.plugin << " " << key;
        }
    }
}

// The fixture's presets are its programs: "Loud" sets its level to 0.9, "Quiet" to 0.1.
TEST(Lv2, PresetsAreProgramsWithTheirOwnSound) {
    testing::temporaryFolder folder;
    const std::string said = testing::dumpWithCli(
        sine, folder, {"--programs", "Loud,Quiet", "--from", "A4", "--format", "wav"});
    // Its presets stay in its bundle: the dump keeps no bank of them, and says nothing of it.
    EXPECT_EQ(said.find("Cannot write"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(folder.file("Fixture Sine.fxb")));
    const testing::stereo loud = testing::readWav(folder.file("Loud_A-4.wav"));
    const testing::stereo quiet = testing::readWav(folder.file("Quiet_A-4.wav"));
    const double difference =
        testing::levelDb(loud.left, 0, 22050) - testing::levelDb(quiet.left, 0, 22050);
    EXPECT_NEAR(difference, 20.0 * std::log10(0.9 / 0.1), 0.5);
}

// Foo YC20, an older plugin, asks for the deprecated URI map and takes its MIDI through an
// event port of the deprecated event extension: it loads and plays its notes.
TEST(Lv2, AnOlderPluginWithTheUriMapAndEventPorts) {
    testing::temporaryFolder folder;
    testing::dumpWithCli("http://studionumbersix.com/foo/lv2/yc20", folder,
                         {"--from", "C4", "--format", "wav", "--no-detect-end", "--note-ms", "500",
                          "--name", "yc20"});
    const testing::stereo organ = testing::readWav(folder.file("yc20_C-4.wav"));
    EXPECT_GT(testing::levelDb(organ, 4410, 8820), -50.0);
}

// A plugin that crashes on C4 costs that note only; the notes around it are recorded, and the
// dump, which lacks a note, fails. One that
// needs blocks of a fixed length is refused, with the feature named.
TEST(Lv2, ACrashCostsItsNoteAndAMissingFeatureIsNamed) {
    testing::temporaryFolder folder;
    const auto crashed = cli({"dump", monoCrash, "--from", "C3", "--to", "C5", "--step", "12",
                              "--format", "wav", "--out", folder.path()});
    EXPECT_EQ(crashed.exitCode, 1) << crashed.err;
    EXPECT_NE(crashed.err.find("The plugin crashed while recording C-4 (signal 11)"),
              std::string::npos)
        << crashed.err;
    // Its one program is "Default": the files are named after the plugin.
    EXPECT_TRUE(std::filesystem::exists(folder.file("Fixture Mono Crash_C-3.wav"))) << crashed.err;
    EXPECT_TRUE(std::filesystem::exists(folder.file("Fixture Mono Crash_C-5.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("Fixture Mono Crash_C-4.wav")));

    const auto refused = cli({"info", "urn:kelvanorix:fixture:fixedBlock"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Error while loading LV2 plugin."), std::string::npos);
    EXPECT_NE(refused.err.find("the plugin needs the LV2 feature "
                               "http://lv2plug.in/ns/ext/buf-size#fixedBlockLength"),
              std::string::npos)
        << refused.err;
}

} // namespace
} // namespace kelvanorix
