// Which plugin of a module a load takes, and the number a text id is known by.

#include "kernel/modulePlugins.h"
#include "kernel/heldNotes.h"

#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

const std::vector<modulePlugin> mixed = {
    {"a.fx", "Reverb", false}, {"a.synth", "Big Synth", true}, {"a.pad", "Pad", true}};

TEST(ModulePlugins, TheIdOrNameChoosesElseTheOneInstrument) {
    const struct {
        std::vector<modulePlugin> plugins;
        std::string id;
        const char* chosen; // null: refused
        const char* why;    // the start of the reason when refused
    } rows[] = {
        {mixed, "a.pad", "a.pad", ""},
        {mixed, "big synth", "a.synth", ""}, // a name, whatever its case
        {mixed, "a.fx", "a.fx", ""},         // an effect named is taken: its load says what it is
        {mixed, "", nullptr, "the module holds several instruments; name one with --id: a.synth"},
        {mixed, "nothing", nullptr, "the module holds no plugin \"nothing\"; it holds: a.fx"},
        {{{"b.fx", "Delay", false}, {"b.synth", "Lead", true}}, "", "b.synth", ""},
        {{{"c.fx", "Delay", false}, {"c.eq", "EQ", false}}, "", "c.fx", ""},
        {{}, "", nullptr, "the module holds no plugin"},
    };
    for (const auto& row : rows) {
        std::string why;
        const modulePlugin* const chosen = chosenPlugin(row.plugins, row.id, why);
        if (row.chosen) {
            ASSERT_NE(chosen, nullptr) << row.id << ": " << why;
            EXPECT_EQ(chosen->id, row.chosen);
            EXPECT_EQ(why, "");
        } else {
            EXPECT_EQ(chosen, nullptr) << row.id;
            EXPECT_EQ(why.rfind(row.why, 0), 0u) << why;
        }
    }
    std::string why;
    chosenPlugin(mixed, "", why);
    EXPECT_EQ(why, "the module holds several instruments; name one with --id: a.synth (Big "
                   "Synth), a.pad (Pad)");
}

// FNV-1a, which other processes and builds compute alike for the same id.
TEST(ModulePlugins, AnIdIsKnownByOneNumberEverywhere) {
    EXPECT_EQ(idNumber(""), static_cast<std::int32_t>(2166136261u));
    EXPECT_EQ(idNumber("a"), static_cast<std::int32_t>(0xE40C292Cu));
    EXPECT_NE(idNumber("kelvanorix.fixture.sine"), idNumber("kelvanorix.fixture.sinf"));
}

// A note-off names the ID its note started with only while that note is the one its channel
// holds; IDs go on counting across channels.
TEST(HeldNotes, ANoteEndsByTheIdItStartedWith) {
    heldNotes held;
    EXPECT_EQ(held.start(0, 60), 0);
    EXPECT_EQ(held.start(1, 62), 1);
    EXPECT_EQ(held.held(0), 60);
    EXPECT_EQ(held.stop(0, 64), -1); // another key: any note of it
    EXPECT_EQ(held.stop(0, 60), 0);
    EXPECT_EQ(held.held(0), heldNotes::none);
    EXPECT_EQ(held.stop(0, 60), -1); // ended already
    EXPECT_EQ(held.start(0, 60), 2);
    EXPECT_EQ(held.stop(1, 62), 1);
}

} // namespace
} // namespace kelvanorix
