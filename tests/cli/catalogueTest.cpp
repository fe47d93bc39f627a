// Catalogues on one machine: a job file planned, recorded in shards that write each program
// whole and pick up where a killed one left off, and merged into one manifest; the same files,
// to the byte, as one run of the whole job.

#include "tests/support/testSupport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

// A job of the demo instrument's six programs at two notes and two layers, and two of them
// again as SFZ under another name.
std::string demoJob(const testing::temporaryFolder& folder) {
    const std::string demo = testing::demoPluginPath();
    return folder.write("job.json",
                        R"({"output": "out",
            "options": {"from": "C3", "to": "C4", "step": 12, "velocities": "60,127",
                        "format": "wav", "in-process": true},
            "plugins": [
              {"plugin": ")" +
                            demo + R"(", "name": "demo"},
              {"plugin": ")" +
                            demo + R"(", "name": "organs", "programs": "4-5",
               "options": {"format": "sfz", "round-robin": 2}}]})");
}

using testing::cli;

std::vector<nlohmann::json> linesOf(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(testing::readFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(Catalogue, PlanCountsRecordingsAndShares) {
    testing::temporaryFolder folder;
    const testing::commandResult plan = cli({"plan", demoJob(folder), "--shards", "3"});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    // Six programs of four recordings, two of eight (two takes, alike, are still planned).
    EXPECT_EQ(plan.out, "recordings: 40\nunits: 8\nshards: 3\n"
                        "shard 0/3: 3 units, 16 recordings\n"
                        "shard 1/3: 2 units, 12 recordings\n"
                        "shard 2/3: 3 units, 12 recordings\n");
    // Nothing recorded: only the plan, frozen for the shards.
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(folder.file("out")))
        written.push_back(fs::relative(entry.path(), folder.file("out")).string());
    EXPECT_EQ(written, (std::vector<std::string>{".kelvanorix", ".kelvanorix/plan.json"}));
}

TEST(Catalogue, ShardsWriteWhatOneRunWrites) {
    testing::temporaryFolder one;
    ASSERT_EQ(cli({"run", demoJob(one)}).exitCode, 0);
    ASSERT_EQ(cli({"merge", one.file("job.json")}).exitCode, 0);

    testing::temporaryFolder sharded;
    const std::string job = demoJob(sharded);
    // Not merged before every shard is done.
    ASSERT_EQ(cli({"run", job, "--shard", "1/3"}).exitCode, 0);
    const testing::commandResult early = cli({"merge", job});
    EXPECT_EQ(early.exitCode, 1);
    EXPECT_NE(early.err.find("6 of the job's 8 units are not recorded yet, demo/0000 first"),
              std::string::npos)
        << early.err;
    for (const char* shard : {"0/3", "2/3"})
        ASSERT_EQ(cli({"run", job, "--shard", shard}).exitCode, 0) << shard;
    ASSERT_EQ(cli({"merge", job}).exitCode, 0);

    const auto files = testing::catalogueFiles(one.file("out"));
    EXPECT_EQ(files, testing::catalogueFiles(sharded.file("out")));
    EXPECT_TRUE(files.contains("demo/0003_C-4_v127.wav"));
    EXPECT_TRUE(files.contains("organs/0005/0005_C-3_v60.wav"));
    EXPECT_FALSE(files.contains("organs/0005/0005_C-3_v60_rr2.wav")); // the demo's takes are alike

    const std::vector<nlohmann::json> manifest = linesOf(one.file("out/manifest.jsonl"));
    ASSERT_EQ(manifest.size(), 6u * 4 + 2 * 4);
    const nlohmann::json& first = manifest.front();
    EXPECT_EQ(first["plugin"], "demo");
    EXPECT_EQ(first["program"], 0);
    EXPECT_EQ(first["program_name"], "Soft Sine");
    EXPECT_EQ(first["note"], 48);
    EXPECT_EQ(first["velocity"], 60);
    EXPECT_EQ(first["take"], 1);
    EXPECT_EQ(first["file"], "demo/0000_C-3_v60.wav");
    EXPECT_EQ(first["rate"], 44100);
    EXPECT_EQ(first["note_off_frame"], 690 * 64); // after the first block past 1000 ms
    EXPECT_EQ(first["state"], "demo/0000.fxp");
    EXPECT_TRUE(first["loop"].is_null());
    for (const nlohmann::json& line : manifest) {
        const std::string& wav = files.at(line["file"].get<std::string>());
        EXPECT_EQ(line["frames"].get<std::size_t>(),
                  testing::riffChunks(wav).at("RIFF:WAVE/data").size / 4) // 16-bit stereo
            << line;
        EXPECT_GT(line["peak"].get<double>(), 0.0) << line;
    }
    EXPECT_EQ(manifest.back()["file"], "organs/0005/0005_C-4_v127.wav");
}

// A dump's manifest may not be written over one of the files the dump writes.
TEST(Catalogue, AManifestOverADumpsOwnFileIsRefused) {
    testing::temporaryFolder folder;
    for (const char* file : {"P_C-3.wav", "P.fxp"}) {
        const testing::commandResult dump =
            cli({"dump", testing::demoPluginPath(), "--format", "wav", "--out", folder.path(),
                 "--name", "P", "--manifest", folder.file(file)});
        EXPECT_EQ(dump.exitCode, 2) << file;
        EXPECT_NE(dump.err.find("would be written over a file of the dump"), std::string::npos)
            << dump.err;
        EXPECT_TRUE(fs::is_empty(folder.path())) << file;
    }
}

// A shard killed while it recorded a program left that program's files unfinished and no entry
// for it: run again, it records that program again, and only that one.
TEST(Catalogue, AKilledShardIsPickedUpWhereItStopped) {
    testing::temporaryFolder folder;
    const std::string job = demoJob(folder);
    ASSERT_EQ(cli({"run", job}).exitCode, 0);
    const auto before = testing::catalogueFiles(folder.file("out"));
    fs::remove(folder.file("out/.kelvanorix/units/demo/0002.jsonl"));
    fs::resize_file(folder.file("out/demo/0002_C-4_v60.wav"), 100);
    const fs::file_time_type untouched =
        fs::last_write_time(folder.file("out/demo/0003_C-3_v60.wav"));

    const testing::commandResult again = cli({"run", job});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out.find("0003"), std::string::npos) << again.out; // not written again
    EXPECT_NE(again.out.find("out/demo/0002_C-4_v60.wav"), std::string::npos) << again.out;
    EXPECT_NE(again.err.find("demo/0003: recorded already"), std::string::npos) << again.err;
    EXPECT_EQ(fs::last_write_time(folder.file("out/demo/0003_C-3_v60.wav")), untouched);
    EXPECT_EQ(testing::catalogueFiles(folder.file("out")), before);
    EXPECT_EQ(linesOf(folder.file("out/manifests/shard-0-of-1.jsonl")).size(), 32u);
}

// A plugin that cannot be read (it crashes as it loads) is named and left out: the others are
// planned and recorded, and every command fails at its end, merge without writing a manifest
// that would pass for the whole job's.
TEST(Catalogue, APluginThatCannotBeReadIsLeftOut) {
    testing::temporaryFolder folder;
    const std::string job = folder.write(
        "job.json", R"({"output": "out", "options": {"from": "C4", "in-process": true},
            "plugins": [{"plugin": ")" +
                        testing::fixturePath("crashesOnLoad") +
                        R"(", "name": "broken"},
                        {"plugin": ")" +
                        testing::demoPluginPath() + R"(", "name": "demo", "programs": "0-1"}]})");
    const testing::commandResult plan = cli({"plan", job});
    EXPECT_EQ(plan.exitCode, 1);
    EXPECT_EQ(plan.out, "recordings: 2\nunits: 2\nshards: 1\nshard 0/1: 2 units, 2 recordings\n");
    EXPECT_NE(plan.err.find("broken is left out"), std::string::npos) << plan.err;
    EXPECT_NE(plan.err.find("These plugins could not be read and were left out: broken."),
              std::string::npos)
        << plan.err;
    EXPECT_EQ(cli({"run", job, "--shard", "0/1"}).exitCode, 1);
    EXPECT_EQ(linesOf(folder.file("out/manifests/shard-0-of-1.jsonl")).size(), 2u);
    EXPECT_EQ(cli({"merge", job}).exitCode, 1);
    EXPECT_FALSE(fs::exists(folder.file("out/manifest.jsonl")));
}

TEST(Catalogue, BadJobsAreRefused) {
    const std::string demo = testing::demoPluginPath();
    const struct {
        std::string job;
        const char* says;
        // Merge loads no plugin: what it says of a job whose plugins could not be planned.
        const char* mergeSays = nullptr;
    } rows[] = {
        {"[1, 2]", "is not a JSON object"},
        {R"({"output": "out"})", "names its \"output\" folder and its \"plugins\""},
        {R"({"output": "out", "plugins": []})", "must list at least one plugin"},
        {R"({"output": "out", "plugins": [{"name": "x"}]})", "plugin 1: needs a \"plugin\""},
        {R"({"output": "out", "plugins": [{"plugin": ")" + demo + R"("}, {"plugin": ")" + demo +
             R"("}]})",
         "plugin 2: another plugin is named \"kelvanorix-demo\" already"},
        {R"({"output": "out", "plugins": [{"plugin": ")" + demo + R"(", "name": "../up"}]})",
         "\"../up\" cannot name a folder"},
        {R"({"output": "out", "options": {"out": "/tmp"}, "plugins": [{"plugin": "x"}]})",
         "the option \"out\" is the job's to set"},
        // A dry run records nothing, and the root's own names would break the merge.
        {R"({"output": "out", "options": {"dry-run": true}, "plugins": [{"plugin": "x"}]})",
         "the option \"dry-run\" is the job's to set"},
        {R"({"output": "out", "plugins": [{"plugin": ")" + demo + R"(", "name": "Manifests"}]})",
         "\"Manifests\" is a name the output root keeps for itself"},
        {R"({"output": "out", "plugins": [{"plugin": ")" + demo +
             R"(", "name": "manifest.jsonl"}]})",
         "\"manifest.jsonl\" is a name the output root keeps for itself"},
        {R"({"output": "out", "plugins": [{"plugin": ")" + demo +
             R"(", "options": {"step": [1]}}]})",
         "the option \"step\" must be a text, a number or true"},
        {R"({"output": "out", "plugins": [{"plugin": ")" + demo + R"(", "programs": "9"}]})",
         "kelvanorix-demo: program 9 does not exist", "has not been planned or run yet"},
        {R"({"output": "out", "plugins": [{"plugin": ")" + demo +
             R"(", "options": {"step": 99}}]})",
         "kelvanorix-demo: its options do not make a dump", "has not been planned or run yet"},
        {R"({"output": "out", "plugins": [{"plugin": "/no/such.so"}]})",
         "cannot read the programs of \"/no/such.so\"",
         "\"such\" could not be read when the job was planned"},
        {R"({"output": "out", "plugin": []})", "names its \"output\" folder"},
        // Readers differ on which of two keys counts.
        {R"({"output": "out", "plugins": [{"plugin": ")" + demo + R"(", "name": "a",
             "name": "b"}]})",
         "the key \"name\" is given twice"},
    };
    for (const auto& row : rows) {
        testing::temporaryFolder folder;
        const std::string job = folder.write("bad.json", row.job);
        for (const std::string command : {"plan", "run", "merge"}) {
            const testing::commandResult result = cli({command, job});
            const char* const says = command == "merge" && row.mergeSays ? row.mergeSays : row.says;
            EXPECT_EQ(result.exitCode, 1) << command << " " << row.job;
            EXPECT_NE(result.err.find(says), std::string::npos) << command << " " << row.job << "\n"
                                                                << result.err;
        }
    }
    testing::temporaryFolder folder;
    EXPECT_EQ(cli({"run", folder.write("bad.json", "{}"), "--shard", "4/4"}).exitCode, 2);
}

} // namespace
} // namespace kelvanorix
