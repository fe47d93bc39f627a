// The editors of VST3 and CLAP plugins as the host drives them: the size each says, its size
// requests passed on, the timers it registers run while it idles, and one that has none.

#include "claphost/clapMachine.h"
#include "tests/support/testSupport.h"
#include "vst3host/vst3Machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kelvanorix {
namespace {

// The folder is the one holding the recorder fixture, found by dropping the last part of its path,
// so the vst3 and clap folders that rows() names must sit beside it.
std::string fixtureFolder() {
    return std::filesystem::path(testing::fixturePath("recorder")).parent_path().string();
}

// One plugin format under test. make only builds a machine for an id; the test then loads module
// into it, so withEditor and without must both name plugins inside that one module.
struct editorRow {
    const char* format;
    std::function<std::unique_ptr<machineBody>(const std::string& id)> make;
    std::string module;
    std::string withEditor;
    std::string without;
};

std::vector<editorRow> rows() {
    return {{"VST3", [](const std::string& id) { return std::make_unique<vst3Machine>(id); },
             fixtureFolder() + "/vst3/fixtures.vst3", "Fixture Sine", "Fixture Crash"},
            {"CLAP", [](const std::string& id) { return std::make_unique<clapMachine>(id); },
             fixtureFolder() + "/clap/fixtures.clap", "kelvanorix.fixture.sine",
             "kelvanorix.fixture.midiMono"}};
}

TEST(ModuleEditor, OpensAtItsSizePassesOnItsRequestsAndRunsItsTimers) {
    for (const editorRow& row : rows()) {
        SCOPED_TRACE(row.format);
        const std::unique_ptr<machineBody> machine = row.make(row.withEditor);
        ASSERT_TRUE(machine->load(row.module.c_str())) << machine->loadFailure();
        ASSERT_TRUE(machine->hasEditor());
        std::vector<std::pair<int, int>> asked;
        // Set before openEditor, because the size request expected below has to arrive during that
        // call.
        machine->editorResized = [&asked](int w, int h) { asked.emplace_back(w, h); };
        int width = 0;
        int height = 0;
        // An empty string means the editor opened; otherwise the text is the reason it did not.
        EXPECT_EQ(machine->openEditor(nullptr, width, height), "");
        EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{320, 200}}));
        EXPECT_GE(width, 300);
#ifndef _WIN32
        // Its timer runs only as the editor idles, once 10 ms have passed.
        EXPECT_FLOAT_EQ(machine->getParameter(0), 0.5f);
        // Each pass sleeps at least 5 ms, so the 10 ms timer can be due by the second idle; a
        // timer that never runs fails after 100 passes, at least half a second. Comparing floats
        // exactly works here because 0.125 has an exact binary form.
        for (int i = 0; i < 100 && machine->getParameter(0) != 0.125f; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            machine->idleEditor();
        }
        EXPECT_FLOAT_EQ(machine->getParameter(0), 0.125f);
#endif
        machine->closeEditor();
        machine->closeEditor(); // closing twice closes once
        EXPECT_EQ(machine->openEditor(nullptr, width, height), "");
        machine->closeEditor();
        // One request from each of the two openings; idling and closing added none.
        EXPECT_EQ(asked.size(), 2u);
    }
}

TEST(ModuleEditor, APluginWithoutOneSaysSo) {
    for (const editorRow& row : rows()) {
        SCOPED_TRACE(row.format);
        const std::unique_ptr<machineBody> machine = row.make(row.without);
        ASSERT_TRUE(machine->load(row.module.c_str())) << machine->loadFailure();
        EXPECT_FALSE(machine->hasEditor());
        int width = 0;
        int height = 0;
        // Both formats must give this same sentence, word for word.
        EXPECT_EQ(machine->openEditor(nullptr, width, height),
                  "This plugin has no editor of its own.");
    }
}

} // namespace
} // namespace kelvanorix
