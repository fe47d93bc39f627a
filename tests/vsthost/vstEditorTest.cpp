// The plugin's editor as the host drives it: its size, its size requests, and a plugin that
// has none.

#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace kelvanorix {
namespace {

class VstEditor : public ::testing::Test {
protected:
    testing::diagnosticCapture quiet;
    vstMachine machine;
    std::vector<std::pair<int, int>> asked;
};

TEST_F(VstEditor, OpensAtTheSizeItAsksForAndPassesOnItsRequests) {
    ASSERT_TRUE(machine.load(testing::fixturePath("withEditor").c_str()));
    ASSERT_TRUE(machine.hasEditor());
    machine.editorResized = [this](int w, int h) { asked.emplace_back(w, h); };
    int width = 0;
    int height = 0;
    EXPECT_EQ(machine.openEditor(nullptr, width, height), "");
    // Its rectangle says 100 by 50, but it asked for more as it opened.
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(320, 200));
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{320, 200}}));
    machine.idleEditor();
    machine.closeEditor();
    // Opened again, it asks again; closing twice closes once.
    EXPECT_EQ(machine.openEditor(nullptr, width, height), "");
    machine.closeEditor();
    machine.closeEditor();
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(VstEditor, APluginWithoutOneSaysSo) {
    ASSERT_TRUE(machine.load(testing::fixturePath("recorder").c_str()));
    EXPECT_FALSE(machine.hasEditor());
    int width = 0;
    int height = 0;
    EXPECT_EQ(machine.openEditor(nullptr, width, height), "This plugin has no editor of its own.");
}

} // namespace
} // namespace kelvanorix
