/*
 * Checks note names against MIDI numbers both ways: parseNote on a table of texts, then on each
 * name in noteNames, so the two spellings must change together.
 */
#include "record/noteNames.h"

#include <gtest/gtest.h>
#include <string>

namespace kelvanorix {
namespace {

TEST(noteNamesTest, readsNotesAsMusiciansAndTheWindowWriteThem) {
    // After a natural the first hyphen only fills the sharp's place: C-1 is octave 1, 12 * (1 + 1)
    // = 24, and C--1 is 0. After a sharp it is a minus: C#-1 is 1.
    const struct {
        const char* text;
        // -1 where the text must be refused.
        int note;
    } rows[] = {
        {"C4", 60},  {"c4", 60},  {"C-4", 60}, {"C#4", 61},  {"Db4", 61},  {"Bb3", 58},
        {"Eb2", 39}, {"bb3", 58}, {"Gb0", 18}, {"C-1", 24},  {"C--1", 0},  {"C#-1", 1},
        {"B-1", 35}, {"G9", 127}, {"0", 0},    {"127", 127}, {"60", 60},   {"Cb4", -1},
        {"Fb4", -1}, {"E#4", -1}, {"B#4", -1}, {"G#9", -1},  {"A9", -1},   {"128", -1},
        {"-1", -1},  {"H3", -1},  {"C", -1},   {"C10", -1},  {"C-", -1},   {"Dbb4", -1},
        {"C4 ", -1}, {"", -1},    {"60x", -1}, {"C-2", 36},  {"C--2", -1}, {"D#b4", -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseNote(row.text), row.note) << row.text;
}

TEST(noteNamesTest, namesEveryMidiNoteSoThatItReadsBack) {
    EXPECT_EQ(std::string(noteNames[0].data()), "C--1");
    EXPECT_EQ(std::string(noteNames[13].data()), "C#0");
    EXPECT_EQ(std::string(noteNames[60].data()), "C-4");
    // 12 * (9 + 1) + 7 = 127, so G#9 has no number.
    EXPECT_EQ(std::string(noteNames[127].data()), "G-9");
    for (int note = lowestMidiNote; note <= highestMidiNote; ++note)
        EXPECT_EQ(parseNote(noteNames[static_cast<std::size_t>(note)].data()), note) << note;
}

} // namespace
} // namespace kelvanorix
