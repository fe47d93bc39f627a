// VST3 and CLAP instruments through kelvanorix-cli: the DISTRHO synths built in both formats
// (the shared test plugins), recorded against their VST 2 and LV2 builds, and the fixture
// modules of both formats for what those cannot show.

#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::cli;

const std::string shared = KELVANORIX_TEST_PLUGINS;

std::string fixtureFolder() {
    return std::filesystem::path(testing::fixturePath("recorder")).parent_path().string();
}
std::string clapFixture() {
    return fixtureFolder() + "/clap/fixtures.clap";
}
std::string vst3Fixture() {
    return fixtureFolder() + "/vst3/fixtures.vst3";
}

double pitchOf(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// One synth through four formats: the same notes give the same levels (within 1 dB) and the same
// pitch (within 3 cents) whichever format carried them. One worker each: Nekobi's oscillator
// runs on between notes.
TEST(ModuleFormats, OneSynthRecordsAlikeThroughEveryFormat) {
    const struct {
        const char* synth;
        std::vector<std::string> plugins;
    } synths[] = {
        {"Nekobi",
         {"/usr/lib/vst/Nekobi-vst.so", "http://distrho.sf.net/plugins/Nekobi",
          shared + "/Nekobi.vst3", shared + "/Nekobi.clap"}},
        {"Kars",
         {"/usr/lib/vst/Kars-vst.so", "http://distrho.sf.net/plugins/Kars", shared + "/Kars.vst3",
          shared + "/Kars.clap"}},
    };
    for (const auto& synth : synths) {
        testing::temporaryFolder folder;
        for (std::size_t p = 0; p < synth.plugins.size(); ++p)
            testing::dumpWithCli(synth.plugins[p], folder,
                                 {"--from", "C3", "--to", "C5", "--step", "12", "--format", "wav",
                                  "--jobs", "1", "--name", "f" + std::to_string(p)});
        for (const int key : {48, 60, 72}) {
            const std::string note = key == 48 ? "C-3" : key == 60 ? "C-4" : "C-5";
            const testing::stereo first = testing::readWav(folder.file("f0_" + note + ".wav"));
            const double level = testing::levelDb(first, 0, 22050);
            const double pitch = testing::fundamental(first.left, 2205, 8820, pitchOf(key));
            EXPECT_GT(level, -40.0) << synth.synth << " " << note;
            for (std::size_t p = 1; p < synth.plugins.size(); ++p) {
                const testing::stereo other =
                    testing::readWav(folder.file("f" + std::to_string(p) + "_" + note + ".wav"));
                EXPECT_NEAR(testing::levelDb(other, 0, 22050), level, 1.0)
                    << synth.plugins[p] << " " << note;
                const double cents =
                    1200.0 *
                    std::log2(testing::fundamental(other.left, 2205, 8820, pitchOf(key)) / pitch);
                EXPECT_NEAR(cents, 0.0, 3.0) << synth.plugins[p] << " " << note;
            }
        }
    }
}

// Banks of the VST3 and CLAP builds play in FluidSynth at their keys' pitch, each note as loud
// against the others as the plugin played it (within 1 dB, once the player's own gain is set
// aside).
TEST(ModuleFormats, BanksOfBothFormatsPlayTrueInFluidSynth) {
    for (const std::string& plugin : {shared + "/Nekobi.vst3", shared + "/Kars.clap"}) {
        testing::temporaryFolder folder;
        testing::dumpWithCli(plugin, folder,
                             {"--from", "C3", "--to", "C5", "--step", "12", "--format", "sf2,wav",
                              "--jobs", "1", "--name", "Bank"});
        testing::bankPlayer player(folder.file("Bank.sf2"));
        ASSERT_TRUE(player.loaded) << plugin;
        double gain = 0.0;
        for (const int key : {48, 60, 72}) {
            const std::string note = key == 48 ? "C-3" : key == 60 ? "C-4" : "C-5";
            const testing::stereo recorded = testing::readWav(folder.file("Bank_" + note + ".wav"));
            const testing::stereo played = player.play(key, 22050);
            const double apart =
                testing::levelDb(played, 2205, 8820) - testing::levelDb(recorded, 2205, 8820);
            if (key == 48)
                gain = apart;
            EXPECT_NEAR(apart, gain, 1.0) << plugin << " " << key;
            EXPECT_NEAR(apart, 0.0, 2.0) << plugin << " " << key;
            EXPECT_NEAR(testing::fundamental(played.left, 2205, 8820, pitchOf(key)), pitchOf(key),
                        pitchOf(key) * 0.029) // Kars's delay line is of whole frames
                << plugin << " " << key;
        }
    }
}

// A module of several instruments names them all, and loads the one --id names by its id or its
// name, whatever its case; an id it does not hold lists every plugin it has; a VST 2 library,
// which holds one plugin, takes no --id.
TEST(ModuleFormats, SeveralInstrumentsInOneModuleAreNamedWithId) {
    const struct {
        std::string module;
        std::string listed; // what the refusal lists
        std::string byId;
        std::string byName;
    } rows[] = {
        {clapFixture(), "kelvanorix.fixture.sine (Fixture Sine), kelvanorix.fixture.midiMono",
         "kelvanorix.fixture.sine", "fixture sine"},
        {vst3Fixture(), "4B564E5853494E450000000000000001 (Fixture Sine)",
         "4B564E5853494E450000000000000001", "FIXTURE SINE"},
    };
    for (const auto& row : rows) {
        const auto unnamed = cli({"info", row.module});
        EXPECT_EQ(unnamed.exitCode, 1) << row.module;
        EXPECT_NE(unnamed.err.find("the module holds several instruments; name one with --id: "),
                  std::string::npos)
            << unnamed.err;
        EXPECT_NE(unnamed.err.find(row.listed), std::string::npos) << unnamed.err;
        for (const std::string& id : {row.byId, row.byName}) {
            const auto named = cli({"info", row.module, "--id", id});
            EXPECT_EQ(named.exitCode, 0) << named.err;
            EXPECT_EQ(named.out.rfind("name: Fixture Sine\nkind: instrument\n", 0), 0u)
                << named.out;
        }
        const auto unknown = cli({"info", row.module, "--id", "no such plugin"});
        EXPECT_EQ(unknown.exitCode, 1);
        EXPECT_NE(unknown.err.find("the module holds no plugin \"no such plugin\"; it holds:"),
                  std::string::npos)
            << unknown.err;
        EXPECT_NE(unknown.err.find("Fixture Effect"), std::string::npos) << unknown.err;
    }
    const auto vst2 = cli({"info", "/usr/lib/vst/Kars-vst.so", "--id", "Kars"});
    EXPECT_EQ(vst2.exitCode, 1);
    EXPECT_NE(vst2.err.find("holds one plugin"), std::string::npos) << vst2.err;
}

// An effect of every kind is refused for a dump in one sentence naming it, in a worker and in
// this process: real effects (DISTRHO's MVerb as VST 2 and LV2, an LSP VST 2 effect) and the
// fixtures of every format (the window's test has a Windows effect under Wine).
TEST(ModuleFormats, AnEffectOfEveryKindIsNoInstrument) {
    struct row {
        std::vector<std::string> plugin;
        std::string says;
    };
    const std::vector<row> rows = {
        {{testing::fixturePath("effect")}, "Effect is an effect, not an instrument."},
        {{"/usr/lib/vst/MVerb-vst.so"}, "MVerb is an effect, not an instrument."},
        {{"/usr/lib/vst/lsp-plugins/comp-delay-mono.so"},
         "LSP Delay Compensator Mono [VST] is an effect, not an instrument."},
        {{"http://distrho.sf.net/plugins/MVerb"}, "MVerb is an effect, not an instrument."},
        {{vst3Fixture(), "--id", "Fixture Effect"},
         "Fixture Effect is an effect, not an instrument."},
        {{clapFixture(), "--id", "kelvanorix.fixture.effect"},
         "Fixture Effect is an effect, not an instrument."},
    };
    for (const row& r : rows)
        for (const bool inProcess : {false, true}) {
            // LSP's libraries leak when unloaded at once, in a module gone before LeakSanitizer
            // could name it: workers only.
            if (inProcess && r.plugin.front().find("lsp-") != std::string::npos)
                continue;
            testing::temporaryFolder folder;
            std::vector<std::string> arguments = {"dump"};
            arguments.insert(arguments.end(), r.plugin.begin(), r.plugin.end());
            for (const char* const more : {"--from", "A4", "--out"})
                arguments.emplace_back(more);
            arguments.push_back(folder.path());
            if (inProcess)
                arguments.emplace_back("--in-process");
            const auto said = cli(arguments);
            EXPECT_EQ(said.exitCode, 1) << r.plugin.front() << " " << inProcess;
            EXPECT_EQ(said.err, "kelvanorix-cli: " + r.says + "\n")
                << r.plugin.front() << " " << inProcess;
            EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << r.plugin.front();
        }
}

// The programs of both formats' fixtures: the VST3 sine's program list in its root unit (its
// controller an object of its own), chosen through its program-change parameter; the CLAP sine's
// presets, two inside the plugin and one file of the type its provider declared (not the other
// file beside it), loaded through preset-load. Each program records at its level, and a
// parameter given reaches the processor after it.
TEST(ModuleFormats, ProgramsAreTheModulesOwnAndParametersFollowThem) {
    const struct {
        std::string plugin;
        std::string programs;
        std::string listed;
        double levels[2];
    } rows[] = {{vst3Fixture() + "#Fixture Sine",
                 "Loud,Quiet",
                 "0: Loud\n1: Medium\n2: Quiet\n",
                 {0.9, 0.1}},
                {clapFixture() + "#kelvanorix.fixture.sine",
                 "Loud,Soft",
                 "0: Loud\n1: Quiet\n2: Soft\n",
                 {0.9, 0.3}}};
    const auto level = [](double amplitude) {
        return 20.0 * std::log10(amplitude / std::sqrt(2.0));
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.plugin);
        const auto info = cli({"info", row.plugin});
        EXPECT_NE(info.out.find("programs: 3\n" + row.listed), std::string::npos) << info.out;
        testing::temporaryFolder folder;
        testing::dumpWithCli(row.plugin, folder,
                             {"--programs", row.programs, "--from", "A4", "--format", "wav"});
        const std::string first = row.programs.substr(0, row.programs.find(','));
        const std::string second = row.programs.substr(row.programs.find(',') + 1);
        EXPECT_NEAR(testing::levelDb(testing::readWav(folder.file(first + "_A-4.wav")), 0, 22050),
                    level(row.levels[0]), 0.1);
        EXPECT_NEAR(testing::levelDb(testing::readWav(folder.file(second + "_A-4.wav")), 0, 22050),
                    level(row.levels[1]), 0.1);
        testing::dumpWithCli(row.plugin, folder,
                             {"--program", second, "--param", "Level=0.25", "--from", "A4",
                              "--format", "wav", "--name", "set"});
        EXPECT_NEAR(testing::levelDb(testing::readWav(folder.file("set_A-4.wav")), 0, 22050),
                    level(0.25), 0.1);
    }
}

// The sound kept beside a dump is the plugin's state (a .vstpreset of the component and the
// controller; the CLAP state in a file of ours), and gives the next dump the same sound.
TEST(ModuleFormats, TheSoundKeptBesideADumpGivesTheSameSound) {
    const struct {
        std::string module;
        std::string id;
        std::string kept;
    } rows[] = {{vst3Fixture(), "Fixture Sine", "a.vstpreset"},
                {clapFixture(), "kelvanorix.fixture.sine", "a.fxp"},
                {shared + "/Kars.vst3", "", "a.vstpreset"},
                {shared + "/Kars.clap", "", "a.fxp"}};
    for (const auto& row : rows) {
        testing::temporaryFolder folder;
        std::vector<std::string> chosen;
        if (!row.id.empty())
            chosen = {"--id", row.id};
        const std::string param = row.id.empty() ? "Volume=0.3" : "Level=0.2";
        auto with = [&chosen](std::vector<std::string> options) {
            options.insert(options.end(), chosen.begin(), chosen.end());
            return options;
        };
        testing::dumpWithCli(
            row.module, folder,
            with({"--param", param, "--from", "A4", "--format", "wav", "--name", "a"}));
        ASSERT_TRUE(std::filesystem::exists(folder.file(row.kept))) << row.module;
        const std::string preset = testing::readFile(folder.file(row.kept));
        if (row.kept.ends_with(".vstpreset")) {
            EXPECT_EQ(preset.substr(0, 4), "VST3") << row.module;
        }
        testing::dumpWithCli(row.module, folder,
                             with({"--sound", folder.file(row.kept), "--from", "A4", "--format",
                                   "wav", "--name", "b"}));
        testing::dumpWithCli(row.module, folder,
                             with({"--from", "A4", "--format", "wav", "--name", "c"}));
        const double a = testing::levelDb(testing::readWav(folder.file("a_A-4.wav")), 0, 22050);
        const double b = testing::levelDb(testing::readWav(folder.file("b_A-4.wav")), 0, 22050);
        const double c = testing::levelDb(testing::readWav(folder.file("c_A-4.wav")), 0, 22050);
        EXPECT_NEAR(a, b, 0.1) << row.module;
        EXPECT_GT(c - a, 3.0) << row.module; // the sound is not the plugin's own
    }
}

// A crash in a VST3 or CLAP plugin costs the note it crashed on (the rest are written, and the
// dump fails), as in a VST 2 plugin; a
// plugin that will not run at the dump's rate fails the dump with that reason.
TEST(ModuleFormats, ACrashCostsOneNoteAndARefusedRateTheDump) {
    for (const auto& [module, id] : {std::pair{vst3Fixture(), "Fixture Crash"},
                                     std::pair{clapFixture(), "kelvanorix.fixture.midiMono"}}) {
        testing::temporaryFolder folder;
        const auto said = cli({"dump", module, "--id", id, "--from", "B3", "--to", "C#4",
                               "--format", "wav", "--out", folder.path(), "--name", "n"});
        EXPECT_EQ(said.exitCode, 1) << said.err;
        EXPECT_NE(said.err.find("The plugin crashed while recording C-4 (signal 11); these notes "
                                "were skipped: C-4."),
                  std::string::npos)
            << said.err;
        EXPECT_TRUE(std::filesystem::exists(folder.file("n_B-3.wav"))) << module;
        EXPECT_TRUE(std::filesystem::exists(folder.file("n_C#4.wav"))) << module;
        EXPECT_FALSE(std::filesystem::exists(folder.file("n_C-4.wav"))) << module;
        // Mono, heard on both sides.
        const testing::stereo played = testing::readWav(folder.file("n_B-3.wav"));
        EXPECT_EQ(played.left, played.right);
        EXPECT_GT(testing::levelDb(played, 0, 22050), -20.0);
    }
    testing::temporaryFolder folder;
    const auto refused = cli({"dump", clapFixture(), "--id", "kelvanorix.fixture.only44k", "--from",
                              "A4", "--rate", "96000", "--out", folder.path()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the plugin would not run at 96000 Hz"), std::string::npos)
        << refused.err;
}

// A plugin of every kind records at the rate asked, in workers as in process; one that will not
// run at it fails the dump with that reason, in both, and writes nothing.
TEST(ModuleFormats, EveryKindRecordsAtTheRateAskedInWorkersAndInProcess) {
    const std::string plugins[] = {testing::demoPluginPath(), "urn:kelvanorix:fixture:sine",
                                   clapFixture() + "#kelvanorix.fixture.sine",
                                   vst3Fixture() + "#Fixture Sine"};
    for (const std::string& plugin : plugins)
        for (const char* where : {"--jobs=2", "--in-process"})
            for (const int rate : {48000, 96000}) {
                const std::string row = plugin + " " + where + " " + std::to_string(rate);
                testing::temporaryFolder folder;
                const auto dumped =
                    cli({"dump", plugin, "--from", "A4", "--format", "wav", "--rate",
                         std::to_string(rate), "--no-detect-end", "--note-ms", "100", where,
                         "--out", folder.path(), "--name", "r"});
                EXPECT_EQ(dumped.exitCode, 0) << row << "\n" << dumped.err;
                SF_INFO info{};
                SNDFILE* const file = sf_open(folder.file("r_A-4.wav").c_str(), SFM_READ, &info);
                EXPECT_NE(file, nullptr) << row;
                if (file)
                    sf_close(file);
                EXPECT_EQ(info.samplerate, rate) << row;
            }
    for (const char* where : {"--jobs=2", "--in-process"}) {
        testing::temporaryFolder folder;
        const auto refused =
            cli({"dump", clapFixture(), "--id", "kelvanorix.fixture.only44k", "--from", "A4",
                 "--rate", "48000", where, "--out", folder.path()});
        EXPECT_EQ(refused.exitCode, 1) << where;
        EXPECT_NE(refused.err.find("the plugin would not run at 48000 Hz"), std::string::npos)
            << where << "\n"
            << refused.err;
        EXPECT_EQ(refused.out, "") << where;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << where;
    }
}

// list names each plugin of the VST3 bundles and CLAP files of VST3_PATH and CLAP_PATH, probed
// in a worker, with the text that names it (its module, '#' and its id), which info takes.
TEST(ModuleFormats, ListNamesTheModulesOfTheirFolders) {
    ::setenv("VST3_PATH", shared.c_str(), 1);
    ::setenv("CLAP_PATH", (fixtureFolder() + "/clap").c_str(), 1);
    const auto listed = cli({"list"});
    ::unsetenv("VST3_PATH");
    ::unsetenv("CLAP_PATH");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    for (const std::string& line :
         {"VST3\tinstrument\tNekobi\t" + shared + "/Nekobi.vst3#2046504473616C636B654E4400000000",
          "VST3\tinstrument\tKars\t" + shared + "/Kars.vst3#",
          "CLAP\tinstrument\tFixture Sine\t" + clapFixture() + "#kelvanorix.fixture.sine",
          "CLAP\tinstrument\tFixture MIDI Mono\t" + clapFixture() + "#kelvanorix.fixture.midiMono"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
    EXPECT_EQ(listed.out.find("Fixture Effect"), std::string::npos) << listed.out;
    const auto named = cli({"info", clapFixture() + "#kelvanorix.fixture.midiMono"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(named.out.rfind("name: Fixture MIDI Mono\n", 0), 0u) << named.out;
    const std::string missing = fixtureFolder() + "/clap/missing.clap";
    const auto notThere = cli({"info", missing + "#kelvanorix.fixture.sine"});
    EXPECT_EQ(notThere.exitCode, 2);
    EXPECT_NE(notThere.err.find("the plugin file \"" + missing + "\" does not exist"),
              std::string::npos)
        << notThere.err;
}

} // namespace
} // namespace kelvanorix
