// A job's units and their shards: every unit in one shard, shards of even work, the same cut
// on every node; and the job file's paths and options as dump is given them.

#include "catalogue/catalogueUnits.h"
#include "tests/support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

std::vector<catalogueUnit> unitsOfCost(const std::vector<long long>& costs) {
    std::vector<catalogueUnit> units;
    for (const long long cost : costs)
        units.push_back({0, static_cast<int>(units.size()), "", "", cost, "", 1});
    return units;
}

TEST(Shards, EvenWorkWhateverTheUnits) {
    const struct {
        std::vector<long long> costs;
        int shards;
    } rows[] = {
        {std::vector<long long>(3584, 45), 4},    // amsynth's every program alike
        {std::vector<long long>(10, 12), 3},      // fewer units than a multiple of the shards
        {{100, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2}, // one large unit
        {{40, 40, 30, 30, 20, 20, 10, 10, 5}, 4}, // mixed
        {{7, 7}, 5},                              // more shards than units
        {{}, 3},
    };
    for (const auto& row : rows) {
        const std::vector<catalogueUnit> units = unitsOfCost(row.costs);
        const std::vector<int> shards = shardsOf(units, row.shards);
        ASSERT_EQ(shards.size(), units.size());
        EXPECT_EQ(shardsOf(units, row.shards), shards); // the same on every node
        std::vector<long long> work(static_cast<std::size_t>(row.shards), 0);
        for (std::size_t u = 0; u < units.size(); ++u) {
            ASSERT_GE(shards[u], 0);
            ASSERT_LT(shards[u], row.shards);
            work[static_cast<std::size_t>(shards[u])] += units[u].recordings;
        }
        const long long largest =
            row.costs.empty() ? 0 : *std::max_element(row.costs.begin(), row.costs.end());
        EXPECT_LE(*std::max_element(work.begin(), work.end()) -
                      *std::min_element(work.begin(), work.end()),
                  largest)
            << row.costs.size() << " units over " << row.shards;
    }
}

TEST(Shards, ShardNumbers) {
    const struct {
        const char* text;
        bool good;
        int shard, count;
    } rows[] = {
        {"0/1", true, 0, 1}, {"3/4", true, 3, 4},  {"4/4", false, 0, 0}, {"-1/4", false, 0, 0},
        {"1", false, 0, 0},  {"1/0", false, 0, 0}, {"a/4", false, 0, 0}, {"1/4x", false, 0, 0},
    };
    for (const auto& row : rows) {
        int shard = -7;
        int count = -7;
        EXPECT_EQ(parseShard(row.text, shard, count), row.good) << row.text;
        if (row.good) {
            EXPECT_EQ(shard, row.shard);
            EXPECT_EQ(count, row.count);
        }
    }
}

// Paths are the job file's folder's; a plugin's options replace the job's of the same name,
// and false takes a flag away; units name their files by program, or by sound file.
TEST(CatalogueJob, PathsOptionsAndUnits) {
    testing::temporaryFolder folder;
    std::filesystem::create_directories(folder.file("pads"));
    folder.write("pads/warm.fxp", "");
    const catalogueJob job = readCatalogueJob(folder.write("job.json", R"({
        "output": "out",
        "options": {"from": "C2", "step": 4, "loop": "auto", "remove-dc": true},
        "plugins": [
          {"plugin": "urn:example:synth", "programs": "0-2,7",
           "options": {"step": 6, "remove-dc": false}},
          {"plugin": "/usr/lib/vst/x.so", "name": "x pads",
           "sounds": ["pads/warm.fxp", "/elsewhere/warm.fxb", "/x/a<b=c.fxp"]}]})"));
    EXPECT_EQ(job.root, folder.file("out"));
    ASSERT_EQ(job.plugins.size(), 2u);
    EXPECT_EQ(job.plugins[0].name, "synth");
    EXPECT_EQ(job.plugins[0].options,
              (std::vector<std::string>{"--from", "C2", "--loop", "auto", "--step", "6"}));
    EXPECT_EQ(job.plugins[1].options, (std::vector<std::string>{"--from", "C2", "--loop", "auto",
                                                                "--remove-dc", "--step", "4"}));
    EXPECT_EQ(job.plugins[1].sounds,
              (std::vector<std::string>{folder.file("pads/warm.fxp"), "/elsewhere/warm.fxb",
                                        "/x/a<b=c.fxp"}));

    std::vector<pluginFacts> facts(2);
    facts[0].programs = {0, 1, 2, 7};
    facts[0].recordingsPerUnit = 12;
    facts[1].recordingsPerUnit = 30;
    const std::vector<catalogueUnit> units = catalogueUnits(job, facts);
    std::vector<std::string> names;
    for (const catalogueUnit& unit : units)
        names.push_back(unit.folder(job.plugins) + "/" + unit.baseName);
    EXPECT_EQ(names,
              (std::vector<std::string>{"synth/0000", "synth/0001", "synth/0002", "synth/0007",
                                        "x pads/warm", "x pads/warm (2)", "x pads/a_b_c"}));
    EXPECT_EQ(units[4].sound, folder.file("pads/warm.fxp"));
    EXPECT_EQ(units[5].recordings, 30);
    EXPECT_EQ(units[3].mark(job.plugins, ".jsonl"), ".kelvanorix/units/synth/0007.jsonl");
}

} // namespace
} // namespace kelvanorix
