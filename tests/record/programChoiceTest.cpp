#include "record/programChoice.h"

#include "kernel/machineBody.h"
#include "record/valueLists.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

const std::vector<std::string> names = {"Init",        "Pad Soft",     "Pad Warm", "Pad",
                                        "Tubular Pad", "1977 Strings", "Organ",    "organ 2"};

TEST(programChoiceTest, findsAProgramByNumberOrName) {
    const struct {
        const char* text;
        int program;
        const char* says; // a part of the error, when there is one
    } rows[] = {
        {"0", 0, ""},
        {"7", 7, ""},
        {"tubular pad", 4, ""},
        {"Tub", 4, ""},
        {"1977", -1, "program 1977 does not exist"}, // a number, not the start of a name
        {"1977 Str", 5, ""},
        {"Pad", 3, ""},   // a whole name wins over the names it starts
        {"organ", 6, ""}, // so does a whole name in other case
        {"8", -1, "program 8 does not exist: the plugin has 8 programs"},
        {"-1", -1, "program -1 does not exist"},
        {"Pad ", 3, ""},
        {"Pad S", 1, ""},
        {"Pa", -1, "\"Pa\" could be 3 programs: 1: Pad Soft, 2: Pad Warm, 3: Pad"},
        {"org", -1, "could be 2 programs: 6: Organ, 7: organ 2"},
        {"Warm", -1, "no program is named \"Warm\"; these have it in their name: 2: Pad Warm"},
        {"Flute", -1, "no program is named \"Flute\" (kelvanorix-cli info PLUGIN lists them)"},
        {"", -1, "give a program's number or name"},
    };
    for (const auto& row : rows) {
        const programChoice choice = findProgram(row.text, names);
        EXPECT_EQ(choice.program, row.program) << row.text;
        EXPECT_NE(choice.error.find(row.says), std::string::npos)
            << row.text << ": " << choice.error;
        EXPECT_EQ(choice.error.empty(), row.program >= 0) << row.text;
    }
}

// A program named for nothing ("Default", as every LV2 plugin without presets has) is named
// after its plugin, so that two plugins dumped into one folder keep their own files.
TEST(programChoiceTest, aGenericProgramIsNamedAfterItsPlugin) {
    const struct {
        const char* plugin;
        std::vector<const char*> programs;
        int program;
        const char* baseName;
    } rows[] = {
        {"Nekobi", {"Default"}, 0, "Nekobi"},
        {"Nekobi", {"Default", "Bass"}, 0, "Nekobi - Default"},
        {"Nekobi", {"Default", "Bass"}, 1, "Bass"},
        {"amsynth", {"  init  "}, 0, "amsynth"},
        {"amsynth", {""}, 0, "amsynth"},
        {"", {"Default"}, 0, "Default"}, // a plugin without a name keeps the program's
        {"A/B", {"Default"}, 0, "A_B"},  // made safe as every base name is
    };
    for (const auto& row : rows) {
        machineBody machine;
        std::snprintf(machine.name, sizeof machine.name, "%s", row.plugin);
        for (const char* name : row.programs) {
            programName p{};
            std::snprintf(p.data(), p.size(), "%s", name);
            machine.programNames.push_back(p);
        }
        machine.nPrograms = static_cast<std::int32_t>(row.programs.size());
        EXPECT_EQ(programBaseName(machine, row.program), row.baseName) << row.plugin;
    }
}

TEST(programChoiceTest, listsManyCandidatesShortly) {
    const std::vector<std::string> many(40, "Same");
    const programChoice choice = findProgram("same", many);
    EXPECT_NE(choice.error.find("11: Same and 28 more"), std::string::npos) << choice.error;
}

TEST(programChoiceTest, programListsMixNumbersAndNames) {
    const valueList list = parsePrograms("Tubular Pad,0-1,organ,1", names);
    EXPECT_EQ(list.error, "");
    EXPECT_EQ(list.values, (std::vector<int>{4, 0, 1, 6}));
    EXPECT_NE(parsePrograms("0,Pa", names).error.find("could be 3 programs"), std::string::npos);
    EXPECT_NE(parsePrograms("0-9", names).error.find("program 9 does not exist"),
              std::string::npos);
}

} // namespace
} // namespace kelvanorix
