// The live tests run inside a QApplication (offscreen: the windows of the plugins' editors go to
// the test's own X server, the Qt window nowhere), with the servers of liveTestEnvironment.

#include "tests/live/liveTestEnvironment.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    kelvanorix::testing::startLiveServers();
    return RUN_ALL_TESTS();
}
