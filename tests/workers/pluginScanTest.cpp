#include "workers/pluginScan.h"
#include "kernel/machineBody.h"
#include "tests/support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

// A folder of fixture libraries, linked under their own names (a fixture knows itself by its
// file name).
void linkFixtures(const testing::temporaryFolder& folder, const std::vector<const char*>& names) {
    for (const char* fixture : names)
        fs::create_symlink(testing::fixturePath(fixture),
                           folder.file(fs::path(testing::fixturePath(fixture)).filename()));
}

// The instruments a scan of folder found, and those of them marked silent, by name.
std::pair<int, std::vector<std::string>>
scanned(const dumpSettings& settings, const testing::temporaryFolder& folder, bool listening) {
    int instruments = 0;
    std::vector<std::string> silent;
    for (const installedPlugin& p : scanPlugins(settings, {folder.path()}, listening)) {
        if (p.plugin.path.rfind(folder.path(), 0) != 0)
            continue; // an LV2 plugin of the system's
        instruments += p.kind == kindInstrument ? 1 : 0;
        if (p.silent)
            silent.push_back(fs::path(p.plugin.path).stem().string());
    }
    return {instruments, silent};
}

// Listening, each instrument is played a probe note: one that stays silent (the recorder, at
// its level of 0) is marked, one that sounds while held (gated) is not, nor is one whose note
// ends its worker (crashesOnC4), which stays an instrument; an effect is played nothing.
// Without listening nothing is marked. In workers, and in this process.
TEST(PluginScan, ListeningMarksTheInstrumentsThatMakeNoSound) {
    testing::temporaryFolder all;
    linkFixtures(all, {"recorder", "gated", "crashesOnC4", "effect"});
    dumpSettings inWorkers;
    inWorkers.workerProgram =
        (fs::canonical("/proc/self/exe").parent_path() / "kelvanorix-worker").string();
    using result = std::pair<int, std::vector<std::string>>;
    EXPECT_EQ(scanned(inWorkers, all, true), (result{3, {"recorder"}}));
    EXPECT_EQ(scanned(inWorkers, all, false), (result{3, {}}));

    testing::temporaryFolder safe; // no plugin here may crash this process
    linkFixtures(safe, {"recorder", "gated"});
    EXPECT_EQ(scanned(dumpSettings{}, safe, true), (result{2, {"recorder"}}));
}

} // namespace
} // namespace kelvanorix
