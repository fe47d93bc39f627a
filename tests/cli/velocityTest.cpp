// Velocity judged as a producer judges it: the plugin's own recording of a note at a velocity
// against the instrument dumped with 1, 3 and 5 layers, played at that velocity by FluidSynth
// (the bank) and sfizz (the SFZ file). Real plugins of both formats: amsynth (VST 2), whose
// velocity mostly shapes the attack, and synthv1 (LV2), 25 dB from velocity 20 to 127.

#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include "record/velocityLayers.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::levelDb;
using testing::stereo;
constexpr int rate = testing::testRate;
constexpr int held = rate / 2;
constexpr int key = 60;

// The level of a note, attack and all.
double noteLevel(const stereo& x) {
    return levelDb(x, rate / 50, rate / 2 - rate / 50);
}

std::map<int, double> ownLevels(const std::string& plugin, const std::vector<int>& velocities) {
    std::map<int, double> levels;
    for (const int v : velocities) {
        testing::temporaryFolder folder;
        testing::dumpWithCli(plugin, folder,
                             {"--from", "C4", "--format", "wav", "--velocity", std::to_string(v),
                              "--keydown-ms", "500", "--no-detect-end", "--note-ms", "1000",
                              "--name", "own"});
        levels[v] = noteLevel(testing::readWav(folder.file("own_C-4.wav")));
    }
    return levels;
}

// From velocity 20 to 127, the instrument plays within 2 dB of the plugin (both against their
// velocity 127), and from each velocity to the next it steps as the plugin does within 2 dB:
// no jump at a layer's border.
void expectPlaysLike(const std::map<int, double>& own, const std::map<int, double>& played,
                     const std::string& what) {
    const double ownTop = own.at(127);
    const double playedTop = played.at(127);
    auto previous = own.end();
    for (auto at = own.begin(); at != own.end(); ++at) {
        const int v = at->first;
        EXPECT_NEAR(played.at(v) - playedTop, at->second - ownTop, 2.0) << what << " v" << v;
        if (previous != own.end()) {
            EXPECT_NEAR(played.at(v) - played.at(previous->first), at->second - previous->second,
                        2.0)
                << what << " from v" << previous->first << " to v" << v;
        }
        previous = at;
    }
}

TEST(Velocity, LayersPlayAsLoudAsThePluginAtEveryVelocity) {
    const struct {
        const char* name;
        std::string plugin;
    } plugins[] = {{"amsynth", "/usr/lib/vst/amsynth_vst.so"},
                   {"synthv1", "http://synthv1.sourceforge.net/lv2"}};
    for (const auto& p : plugins)
        for (const int layers : {1, 3, 5}) {
            // 20 and 127, every twentieth between, and each layer's top and the velocity above.
            std::vector<int> velocities = {20, 40, 60, 80, 100, 127};
            for (const int v : velocityLayers(layers, velocityResponse::linear, 1, 127).values)
                if (v >= 20 && v < 127)
                    velocities.insert(velocities.end(), {v, v + 1});
            std::sort(velocities.begin(), velocities.end());
            velocities.erase(std::unique(velocities.begin(), velocities.end()), velocities.end());
            const std::map<int, double> own = ownLevels(p.plugin, velocities);
            testing::temporaryFolder folder;
            for (const char* format : {"sf2", "sfz"})
                testing::dumpWithCli(p.plugin, folder,
                                     {"--from", "C4", "--velocity-layers", std::to_string(layers),
                                      "--format", format, "--keydown-ms", "500", "--no-detect-end",
                                      "--note-ms", "1000", "--name", "inst"});
            testing::bankPlayer bank(folder.file("inst.sf2"));
            ASSERT_TRUE(bank.loaded);
            std::map<int, double> fromBank;
            std::map<int, double> fromSfz;
            for (const int v : velocities) {
                fromBank[v] = noteLevel(bank.play(key, held, v));
                const stereo sfz = testing::playSfz(folder.file("inst.sfz"), key, held, 0, v);
                ASSERT_FALSE(sfz.left.empty());
                fromSfz[v] = noteLevel(sfz);
            }
            const std::string what =
                std::string(p.name) + ", " + std::to_string(layers) + " layers";
            expectPlaysLike(own, fromBank, what + ", bank");
            expectPlaysLike(own, fromSfz, what + ", SFZ");
        }
}

} // namespace
} // namespace kelvanorix
