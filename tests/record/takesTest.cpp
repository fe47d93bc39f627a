// Which takes of a dump an instrument keeps, and the turn each plays in.

#include "record/dumpPlan.h"
#include "record/flush.h"
#include "record/instrumentMap.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace kelvanorix {
namespace {

// Two programs, C3 and C4, three takes each: recordings 0-2 are program 0's C3, 3-5 its C4,
// 6-8 program 1's C3, 9-11 its C4.
dumpSettings twoProgramsWithTakes() {
    dumpSettings settings;
    settings.singleNote = false;
    settings.startNoteIndex = 0;
    settings.endOctaveIndex = 4;
    settings.noteStep = 12;
    settings.programs = {0, 1};
    settings.roundRobins = 3;
    settings.format = outputFormat::sfz;
    settings.outBaseName = "X";
    return settings;
}

// A second's recording let go halfway.
const renderedNote halfHeld{noteOutcome::finished, 0.5f, 44100, 0, 22050};

struct twoPrograms {
    dumpSettings settings = twoProgramsWithTakes();
    dumpPlan plan{settings, {"A", "B"}};
};

TEST(Takes, ATakePlayedAlikeAnotherIsLeftOut) {
    const struct {
        const char* what;
        std::set<std::size_t> made;      // the recordings the plugin did not fail on
        std::set<std::size_t> different; // later takes unlike every take kept of their note
        std::vector<std::size_t> dropped;
    } rows[] = {
        {"every take alike", {}, {}, {1, 2, 4, 5, 7, 8, 10, 11}},
        // A take unlike the others is kept, and the take after it is judged against both.
        {"one take varies", {}, {10}, {1, 2, 4, 5, 7, 8, 11}},
        {"two vary", {}, {2, 7}, {1, 4, 5, 8, 10, 11}},
        // The plugin failed on C3's first take of program 0: its second stands for it.
        {"first take missing", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, {2, 4, 5, 7, 8, 10, 11}},
    };
    for (const auto& row : rows) {
        twoPrograms dump;
        instrumentMap map(dump.settings, dump.plan);
        for (std::size_t i = 0; i < dump.plan.recordings.size(); ++i)
            if (row.made.empty() || row.made.contains(i))
                map.add(i, halfHeld, std::nullopt);
        const std::vector<std::size_t> dropped = map.dropRepeatedTakes(
            [&](std::size_t, std::size_t later) { return !row.different.contains(later); });
        EXPECT_EQ(dropped, row.dropped) << row.what;
        EXPECT_EQ(map.recordings().size() + dropped.size(),
                  row.made.empty() ? 12u : row.made.size())
            << row.what;
    }
}

// Each later take's pre-roll lasts a little longer or shorter than the others', the same in
// every process and every dump, so that takes start in other phases.
TEST(Takes, PreRollsDifferFromTakeToTake) {
    std::set<int> lengths;
    for (int take = 1; take < mostRoundRobins; ++take) {
        const int extra = preRollExtra(60, 100, take);
        EXPECT_GE(extra, 1);
        EXPECT_LE(extra, mostPreRollExtra);
        EXPECT_EQ(extra, preRollExtra(60, 100, take));
        lengths.insert(extra);
    }
    EXPECT_EQ(lengths.size(), static_cast<std::size_t>(mostRoundRobins - 1));
    EXPECT_NE(preRollExtra(60, 100, 1), preRollExtra(61, 100, 1));
}

TEST(Takes, EachTakePlaysInItsTurn) {
    twoPrograms dump;
    instrumentMap map(dump.settings, dump.plan);
    for (std::size_t i = 0; i < dump.plan.recordings.size(); ++i)
        if (i != 4) // program 0's C4 lost its second take
            map.add(i, halfHeld, std::nullopt);
    map.numberTakes();
    std::vector<std::pair<int, int>> turns; // position, length
    for (const mappedRecording& m : map.recordings())
        turns.emplace_back(m.seqPosition, m.seqLength);
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 3},
                                                       {2, 3},
                                                       {3, 3},
                                                       {1, 2},
                                                       {2, 2},
                                                       {1, 3},
                                                       {2, 3},
                                                       {3, 3},
                                                       {1, 3},
                                                       {2, 3},
                                                       {3, 3}}));
}

} // namespace
} // namespace kelvanorix
