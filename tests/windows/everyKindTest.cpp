// Every kind of plugin the registry holds, through kelvanorix-cli as a user runs it, in one
// process and in workers (Windows plugins in the Windows worker under Wine only): a fixture of
// each kind loads, records a note that sounds, keeps its sound beside the dump, and gives the
// same recording again from that sound (--sound); a fixture that fails in each place a plugin
// can fail fails the dump with the reason said, never with exit code 0: its load, every block it
// computes (CLAP_PROCESS_ERROR, kResultFalse, undefined values), and a sound that is nothing but
// silence. External instruments play in real time on a JACK server and have tests of their own
// (external_tests).

#include "record/outputFormats.h"
#include "record/pluginKinds.h"
#include "record/pluginMachines.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

using testing::cli;

// Where a plugin fails, and what the dump then says.
struct failure {
    const char* place; // for the trace: "load", "process", "silence"
    std::string plugin;
    std::vector<std::string> options;
    std::string says;
};

struct kindRow {
    std::string plugin;               // an instrument that sounds
    std::vector<std::string> quieter; // options that change its sound
    std::vector<std::string> silent;  // options that silence it
    bool underWine = false;           // recorded by the Windows worker alone
    std::vector<failure> failures;
};

const std::string failedToLoad = "Error while loading ";
const std::string failedBlocks = "The plugin failed to process these notes, which hold silence "
                                 "where it failed: A-4.";
const std::string undefined = "The plugin gave infinite or undefined values in these notes";
const std::string noSound = "The plugin gave no sound: not one note of the dump sounded, so "
                            "there is no instrument to make.";

// The rows of one build's fixtures (folder: its plugins/test), each of a kind.
std::vector<kindRow> rowsOf(const std::string& folder, const std::string& library, bool wine) {
    const std::string clap = folder + "/clap/fixtures.clap#kelvanorix.fixture.";
    const std::string vst3 = folder + "/vst3/fixtures.vst3#Fixture ";
    const std::vector<std::string> vstLevel = {"--param", "0=0.2", "--param", "1=0.2"};
    const std::vector<std::string> vstSilent = {"--param", "0=0", "--param", "1=0"};
    const auto vst = [&](const std::string& name) { return folder + "/" + name + library; };
    std::vector<kindRow> rows = {
        {vst("gated"),
         vstLevel,
         vstSilent,
         wine,
         {{"load", vst("noEffect"), {}, failedToLoad + "VST plugin."},
          {"process", vst("divideByZero"), {}, undefined},
          {"silence", vst("recorder"), {}, noSound}}},
        {vst3 + "Sine",
         {"--param", "Level=0.2"},
         {"--param", "Level=0"},
         wine,
         {{"load", vst3 + "No Init", {}, "the plugin's component would not initialise"},
          {"process", vst3 + "Process Error", {}, failedBlocks},
          {"process", vst3 + "Undefined", {}, undefined}}},
        {clap + "sine",
         {"--param", "Level=0.2"},
         {"--param", "Level=0"},
         wine,
         {{"load", clap + "noInit", {}, "the plugin would not initialise"},
          {"process", clap + "processError", {}, failedBlocks},
          {"process", clap + "undefined", {}, undefined}}},
    };
    if (!wine)
        rows.push_back({"urn:kelvanorix:fixture:sine",
                        {"--param", "Level=0.2"},
                        {"--param", "Level=0"},
                        false,
                        {{"load", "urn:kelvanorix:fixture:noInstance", {}, failedToLoad + "LV2"},
                         {"process", "urn:kelvanorix:fixture:undefined", {}, undefined}}});
    // Failures in a plugin's state, as its sound is kept, are walked over the kinds by
    // Sound.ASoundThatCannotBeKeptFailsTheDump (the fixtures' KELVANORIX_FIXTURE_STATE).
    return rows;
}

class EveryKind : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(windowsBuild.empty()) << "no Windows build given";
        const std::string linux = fs::path(testing::fixturePath("recorder")).parent_path();
        rows = rowsOf(linux, ".so", false);
        for (kindRow& row : rowsOf(windowsBuild + "/plugins/test", ".dll", true))
            rows.push_back(std::move(row));
    }

    // The paths a row's dumps take: in this process, and in workers.
    static std::vector<std::vector<std::string>> pathsOf(const kindRow& row) {
        if (row.underWine)
            return {{"--jobs", "1"}};
        return {{"--in-process"}, {"--jobs", "1"}};
    }

    const std::string windowsBuild = testing::environmentValue("KELVANORIX_WINDOWS_BUILD");
    std::vector<kindRow> rows;
};

// A dump of A4 by plugin into folder, its files named name, in the formats given.
testing::commandResult dump(const std::string& plugin, const testing::temporaryFolder& folder,
                            const std::string& name, std::vector<std::string> options,
                            const std::string& formats = "wav") {
    std::vector<std::string> arguments = {
        "dump",   plugin,         "--out",    folder.path(), "--name",          name,
        "--from", "A4",           "--format", formats,       "--no-detect-end", "--note-ms",
        "300",    "--keydown-ms", "200"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return cli(arguments);
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Every kind of the registry but the external one has a row, and each row's plugin is of the
// kind it stands for: a new kind is a new row.
TEST_F(EveryKind, TheRowsCoverTheRegistry) {
    std::vector<const pluginKind*> covered;
    for (const kindRow& row : rows) {
        std::string whyNot;
        const pluginReference reference = referenceFor(row.plugin, whyNot);
        ASSERT_FALSE(reference.format.empty()) << row.plugin << ": " << whyNot;
        const pluginKind* const kind = kindOf(reference);
        ASSERT_NE(kind, nullptr) << row.plugin;
        EXPECT_EQ(kind->underWine(), row.underWine) << row.plugin;
        covered.push_back(kind);
    }
    for (const pluginKind* const kind : pluginKinds()) {
        if (kind->playsInRealTime())
            continue;
        EXPECT_NE(std::find(covered.begin(), covered.end(), kind), covered.end())
            << kind->label() << (kind->underWine() ? " under Wine" : "");
    }
}

// Each kind records a note that sounds and keeps its sound beside the files; that sound gives
// the same recording, byte for byte, and the plugin's own sound another.
TEST_F(EveryKind, RecordsAndKeepsItsSound) {
    for (const kindRow& row : rows)
        for (const std::vector<std::string>& path : pathsOf(row)) {
            SCOPED_TRACE(row.plugin + " " + path.front());
            std::string whyNot;
            const std::string kept =
                "a" + kindOf(referenceFor(row.plugin, whyNot))->soundExtension(false);
            testing::temporaryFolder folder;
            const testing::commandResult a =
                dump(row.plugin, folder, "a", joined(path, row.quieter));
            ASSERT_EQ(a.exitCode, 0) << a.err;
            ASSERT_TRUE(fs::exists(folder.file(kept))) << a.err;
            const testing::commandResult b =
                dump(row.plugin, folder, "b", joined(path, {"--sound", folder.file(kept)}));
            ASSERT_EQ(b.exitCode, 0) << b.err;
            const testing::commandResult c = dump(row.plugin, folder, "c", path);
            ASSERT_EQ(c.exitCode, 0) << c.err;
            const std::string recorded = testing::readFile(folder.file("a_A-4.wav"));
            EXPECT_GT(recorded.size(), 44u);
            EXPECT_TRUE(recorded == testing::readFile(folder.file("b_A-4.wav")));
            EXPECT_FALSE(recorded == testing::readFile(folder.file("c_A-4.wav")));
        }
}

// Every output format of the registry, for one dump.
std::string everyFormat() {
    std::string list;
    for (const outputFormatFacts& format : outputFormats())
        list += (list.empty() ? "" : ",") + std::string(format.name);
    return list;
}

// A plugin that fails, in whichever place, fails the dump and says why, whatever formats it
// writes; so does one that gives nothing but silence, and then no sound is kept as though it
// were the instrument's.
TEST_F(EveryKind, FailuresFailTheDumpWithTheirReason) {
    for (const kindRow& row : rows) {
        std::vector<failure> failures = row.failures;
        failures.push_back({"silence", row.plugin, row.silent, noSound});
        for (const failure& f : failures)
            for (const std::vector<std::string>& path : pathsOf(row)) {
                SCOPED_TRACE(std::string(f.place) + " " + f.plugin + " " + path.front());
                testing::temporaryFolder folder;
                const testing::commandResult said =
                    dump(f.plugin, folder, "n", joined(path, f.options), everyFormat());
                EXPECT_EQ(said.exitCode, 1) << said.err;
                EXPECT_NE(said.err.find(f.says), std::string::npos) << said.err;
                EXPECT_FALSE(fs::exists(folder.file("n.fxp")) ||
                             fs::exists(folder.file("n.vstpreset")));
            }
    }
}

} // namespace
} // namespace kelvanorix
