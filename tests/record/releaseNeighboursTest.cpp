#include "record/releaseNeighbours.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// A release five times or a fifth of each neighbour's in its layer is named with its figures;
// one near either neighbour, one unknown (0) and the notes of a row too short to tell are not.
TEST(ReleaseNeighbours, AReleaseFarFromBothNeighboursIsNamed) {
    dumpSettings settings;
    settings.singleNote = false;
    settings.startNoteIndex = 0; // C3 .. C4 every 3: 48, 51, 54, 57, 60
    settings.endOctaveIndex = 4;
    settings.noteStep = 3;
    settings.velocities = {60, 127};
    const dumpPlan plan(settings, {});
    ASSERT_EQ(plan.recordings.size(), 10u); // 48 v60, 48 v127, 51 v60, ...
    const struct {
        std::vector<double> releases;
        std::vector<std::string> named;
    } rows[] = {
        {{0.15, 0.3, 0.16, 0.3, 0.15, 0.3, 0.14, 0.3, 0.15, 0.3}, {}},
        {{0.15, 0.3, 0.02, 0.3, 0.15, 0.3, 0.14, 0.3, 4.04, 0.3},
         {"D#3 v60 (0.02 s where its neighbours have 0.15 s)",
          "C-4 v60 (4.04 s where its neighbours have 0.14 and 0.15 s)"}},
        // A release rising steeply, but less than five times a note, is the plugin's.
        {{0.15, 0.3, 0.16, 0.3, 0.15, 0.3, 0.14, 1.0, 0.15, 4.0}, {}},
        {{0.15, 0.3, 0.9, 0.0, 0.17, 0.3, 0.14, 0.04, 0.15, 0.3},
         {"D#3 v60 (0.90 s where its neighbours have 0.15 and 0.17 s)",
          "A-3 v127 (0.04 s where its neighbours have 0.30 s)"}},
    };
    // An unknown release (D#3 v127) is passed over: A-3 v127's neighbours meet across it.
    for (const auto& row : rows)
        EXPECT_EQ(farReleases(plan, row.releases), row.named);
    // Two notes tell nothing of which is wrong.
    settings.noteStep = 12;
    const dumpPlan two(settings, {});
    EXPECT_TRUE(farReleases(two, {0.1, 0.1, 5.0, 0.1}).empty());
}

// Loops are judged by the same rule: an electric piano's tremolo read as its motion gives one
// note a loop a sixth of its neighbours'.
TEST(ReleaseNeighbours, ALoopFarFromBothNeighboursIsNamed) {
    dumpSettings settings;
    settings.singleNote = false;
    settings.startNoteIndex = 0; // C3 .. C4 every 3
    settings.endOctaveIndex = 4;
    settings.noteStep = 3;
    const dumpPlan plan(settings, {});
    ASSERT_EQ(plan.recordings.size(), 5u);
    EXPECT_EQ(farLoops(plan, {1.6, 1.5, 0.25, 1.7, 1.6}),
              std::vector<std::string>{"F#3 (0.25 s where its neighbours have 1.50 and 1.70 s)"});
    EXPECT_TRUE(farLoops(plan, {1.6, 0.0, 0.5, 1.7, 1.6}).empty());
}

} // namespace
} // namespace kelvanorix
