#include "ui/terminalLog.h"
#include "platform/diagnostics.h"
#include "tests/support/testSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace kelvanorix {
namespace {

// What the window's libraries, plugins and workers print, and its own diagnostic lines, go to
// the log in the state folder and never to the terminal; with --verbose to the terminal. Each
// case runs in a child process of its own, whose standard streams it may move.
TEST(TerminalLog, ChatterGoesToTheLogUnlessVerbose) {
    testing::temporaryFolder state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const auto chatter = [&state](bool verbose) {
        std::filesystem::current_path(state.path()); // an earlier test's may be gone
        sendChatterToLog(verbose);
        std::printf("a library's line\n");
        std::fprintf(stderr, "disconnect attempt\n");
        diagnostic("setting sample size: %d %d\n", 2, 100);
        std::fflush(nullptr);
        // A worker inherits where the window's streams go. The child ends without the exit
        // handlers, so that a leak checker's report of the parent's threads says nothing.
        std::_Exit(std::system("echo a worker complains >&2") == 0 ? 0 : 1);
    };
    EXPECT_EXIT(chatter(false), ::testing::ExitedWithCode(0), "^$");
    const std::string log = testing::readFile(state.file("kelvanorix/kelvanorix.log"));
    // Standard output is buffered on its own, so its line may come later than the others.
    for (const char* line : {"a library's line\n", "disconnect attempt\n",
                             "setting sample size: 2 100\n", "a worker complains\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
    EXPECT_LT(log.find("disconnect attempt"), log.find("a worker complains"));

    // The next run starts a log of its own and keeps the last.
    EXPECT_EXIT(chatter(false), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(testing::readFile(state.file("kelvanorix/kelvanorix.log.old")), log);

    EXPECT_EXIT(chatter(true), ::testing::ExitedWithCode(0),
                "disconnect attempt\nsetting sample size: 2 100\na worker complains\n$");
    ::unsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace kelvanorix
