#include "tests/live/liveTestEnvironment.h"

#include "tests/live/xScreen.h"

#include "platform/childProcess.h"

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kelvanorix::testing {

namespace {

std::string display;

class liveServers : public ::testing::Environment {
public:
    void SetUp() override {
        // Xvfb writes the number of the display it took on its standard output and closes it:
        // the end of that output may come with the number.
        x = std::make_unique<childProcess>(
            "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-nolisten", "tcp", "-br",
                                                      "-screen", "0", "1366x768x24"});
        ASSERT_TRUE(x->started()) << "Xvfb (Debian's xvfb) did not start";
        std::vector<std::string> lines;
        for (int i = 0; i < 100 && lines.empty() && x->receive(lines, 100); ++i) {
        }
        ASSERT_FALSE(lines.empty()) << "Xvfb named no display";
        display = ":" + lines.front();
        setenv("DISPLAY", display.c_str(), 1);
        ASSERT_TRUE(xScreen().opened()) << "Xvfb does not answer on " << display;

        // A name of this build's own, so that runs of two builds on one machine each have
        // their server, and the names a machine keeps stay few.
        const std::string build =
            std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
        const std::string server =
            "kelvanorix-test-" + std::to_string(std::hash<std::string>{}(build) % 1000000);
        jack = std::make_unique<childProcess>(
            "/usr/bin/jackd", std::vector<std::string>{"--no-realtime", "-n", server, "-d", "dummy",
                                                       "-r", "44100", "-p", "256"});
        ASSERT_TRUE(jack->started()) << "jackd (Debian's jackd2) did not start";
        setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        setenv("KELVANORIX_AUDIO", "jack", 1);
        const std::string wait = "jack_wait -w -t 10 -s " + server + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(wait.c_str()), 0) << "the JACK server did not come up";
    }

    void TearDown() override {
        // A server that is killed leaves its name registered, and JACK keeps a few: it is
        // asked to end, and given a few seconds to.
        jack->askToEnd();
        for (int i = 0; i < 100 && !jack->hasEnded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jack.reset();
        x.reset();
    }

private:
    std::unique_ptr<childProcess> x;
    std::unique_ptr<childProcess> jack;
};

} // namespace

void startLiveServers() {
    ::testing::AddGlobalTestEnvironment(new liveServers);
}

const char* displayName() {
    return display.c_str();
}

void letEventsRun() {
    QApplication::processEvents();
}

} // namespace kelvanorix::testing
