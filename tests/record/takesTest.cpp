// Which takes of a dump an instrument keeps, and the turn each plays in.

#include "record/dumpPlan.h"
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

TEST(Takes, AProgramPlayedAlikeKeepsOneTakeOfEachNote) {
    const struct {
        const char* what;
        std::set<std::size_t> made;      // the recordings the plugin did not fail on
        std::set<std::size_t> different; // later takes unlike their note's first
        std::vector<std::size_t> dropped;
    } rows[] = {
        {"every take alike", {}, {}, {1, 2, 4, 5, 7, 8, 10, 11}},
        // One take unlike the first keeps all of its program's takes.
        {"one program varies", {}, {10}, {1, 2, 4, 5}},
        {"both vary", {}, {2, 7}, {}},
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
