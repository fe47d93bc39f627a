#include "tests/dump/dumpTestSupport.h"

#include "tests/support/audioSupport.h"

#include <algorithm>

namespace kelvanorix {
namespace {

// A plugin that gives silence for a while after it loads (as padthv1 does while it builds its
// tables) is probed until it sounds as it will, so that every note of the dump sounds. Without
// the probes its first notes come out silent while the rest sound: the dump names them and
// fails instead of passing off an instrument with holes.
using WarmUp = testing::DumpTest;

TEST_F(WarmUp, APluginThatWarmsUpIsWaitedFor) {
    for (const bool warmUp : {true, false}) {
        load("warmsUp");
        observer = {};
        settings = shortNotes(false);
        setRange(settings, 48, 52);
        settings.keyDownMs = 40;
        settings.noteTimeMs = 50;
        settings.warmUp = warmUp;
        const dumpResult result = run();
        if (warmUp) {
            EXPECT_EQ(result, dumpResult::written);
            EXPECT_TRUE(observer.messages.empty()) << observer.messages.front();
            for (const std::string& file : observer.files) {
                const testing::stereo sound = testing::readWav(file);
                EXPECT_GT(*std::max_element(sound.left.begin(), sound.left.end()), 0.4f) << file;
            }
        } else {
            EXPECT_EQ(result, dumpResult::incomplete);
            ASSERT_FALSE(observer.messages.empty());
            EXPECT_NE(observer.messages.back().find("the instrument is not what the plugin "
                                                    "plays: C-3, C#3."),
                      std::string::npos)
                << observer.messages.back();
        }
    }
}

} // namespace
} // namespace kelvanorix
