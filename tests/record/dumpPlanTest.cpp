#include "record/dumpPlan.h"
#include "record/outputFormats.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// Which recorded note answers for each key, as the plan's key ranges say.
std::vector<int> noteOfEachKey(const std::vector<int>& notes) {
    std::vector<int> owner(128, -1);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const valueRange keys = keyRangeOf(notes, i);
        for (int key = keys.lo; key <= keys.hi; ++key) {
            EXPECT_EQ(owner[static_cast<std::size_t>(key)], -1) << "key " << key << " twice";
            owner[static_cast<std::size_t>(key)] = notes[i];
        }
    }
    return owner;
}

TEST(DumpPlan, NotesAndTheKeysTheyCover) {
    struct row {
        int start, end, step;
        std::vector<int> notes;
        std::vector<valueRange> keys;
    };
    const std::vector<row> rows = {
        {48, 51, 1, {48, 49, 50, 51}, {{0, 48}, {49, 49}, {50, 50}, {51, 127}}},
        // Key 49 is nearer 48, 50 nearer 51.
        {48, 54, 3, {48, 51, 54}, {{0, 49}, {50, 52}, {53, 127}}},
        {48, 72, 12, {48, 60, 72}, {{0, 54}, {55, 66}, {67, 127}}},
        // Not divisible: the end note is recorded too. Key 60, halfway, goes to the lower.
        {48, 62, 6, {48, 54, 60, 62}, {{0, 51}, {52, 57}, {58, 61}, {62, 127}}},
        {60, 60, 5, {60}, {{0, 127}}},
        {48, 49, 12, {48, 49}, {{0, 48}, {49, 127}}},
    };
    for (const row& r : rows) {
        const std::vector<int> notes = recordedNotes(r.start, r.end, r.step);
        EXPECT_EQ(notes, r.notes) << r.start << ".." << r.end << " step " << r.step;
        std::vector<valueRange> keys;
        for (std::size_t i = 0; i < notes.size(); ++i)
            keys.push_back(keyRangeOf(notes, i));
        EXPECT_EQ(keys, r.keys) << r.start << ".." << r.end << " step " << r.step;
        // Every key is covered once, by a recorded note as near as any.
        const std::vector<int> owner = noteOfEachKey(notes);
        for (int key = 0; key < 128; ++key) {
            const int own = owner[static_cast<std::size_t>(key)];
            ASSERT_NE(own, -1) << key;
            for (const int other : notes)
                EXPECT_LE(std::abs(key - own), std::abs(key - other)) << key;
        }
    }
}

TEST(DumpPlan, VelocityLayers) {
    const std::vector<int> layers = {40, 80, 127};
    EXPECT_EQ(velocityRangeOf(layers, 0), (valueRange{1, 40}));
    EXPECT_EQ(velocityRangeOf(layers, 1), (valueRange{41, 80}));
    EXPECT_EQ(velocityRangeOf(layers, 2), (valueRange{81, 127}));
    // The top layer reaches 127 whatever its own velocity.
    EXPECT_EQ(velocityRangeOf({30, 100}, 1), (valueRange{31, 127}));
}

TEST(DumpPlan, RecordingsProgramByProgramNoteByNoteLayerByLayer) {
    dumpSettings settings;
    settings.singleNote = false;
    settings.startNoteIndex = 0; // C3 .. D3
    settings.endNoteIndex = 2;
    settings.endOctaveIndex = 3;
    settings.noteStep = 2;
    settings.velocities = {60, 127};
    settings.programs = {4, 1, 7};
    settings.outBaseName = "Bank";
    const dumpPlan plan(settings, {"Pad", "Lead", "Pad"});
    ASSERT_EQ(plan.recordings.size(), 3u * 2 * 2);
    EXPECT_EQ(plan.programs[0].baseName, "Pad");
    EXPECT_EQ(plan.programs[1].baseName, "Lead");
    EXPECT_EQ(plan.programs[2].baseName, "Pad (7)"); // two programs of one name stay apart
    const plannedRecording& fourth = plan.recordings[3];
    EXPECT_EQ(fourth.programIndex, 0);
    EXPECT_EQ(fourth.note, 50);
    EXPECT_EQ(fourth.velocity, 127);
    EXPECT_EQ(fourth.velocities, (valueRange{61, 127}));
    EXPECT_EQ(plan.describe(fourth), "D-3 v127 in program 4");
    EXPECT_EQ(plan.fileTag(fourth), "D-3_v127");
    EXPECT_EQ(plan.recordings[4].programIndex, 1);

    // Without the new settings, the plan is the dump as it always was.
    dumpSettings plain;
    plain.outBaseName = "Piano";
    const dumpPlan single(plain, {});
    ASSERT_EQ(single.recordings.size(), 1u);
    EXPECT_EQ(single.programs[0].number, -1);
    EXPECT_EQ(single.recordings[0].velocity, 127);
    EXPECT_EQ(single.describe(single.recordings[0]), "C-3");
    EXPECT_EQ(single.fileTag(single.recordings[0]), "C-3");
}

// A recording the plugin failed on leaves its keys to its neighbours of the same program and
// layer; the other layers and programs keep theirs.
TEST(DumpPlan, NeighboursCoverANoteLeftOut) {
    dumpSettings settings;
    settings.singleNote = false;
    settings.startNoteIndex = 0; // C3 .. C4 every 6: 48, 54, 60
    settings.endOctaveIndex = 4;
    settings.noteStep = 6;
    settings.velocities = {60, 127};
    settings.outBaseName = "Bank";
    const dumpPlan plan(settings, {});
    ASSERT_EQ(plan.recordings.size(), 6u); // 48 v60, 48 v127, 54 v60, ...
    const struct {
        std::vector<bool> made;
        std::vector<valueRange> keys;
    } rows[] = {
        {{true, true, true, true, true, true},
         {{0, 51}, {0, 51}, {52, 57}, {52, 57}, {58, 127}, {58, 127}}},
        {{true, true, false, true, true, true},
         {{0, 54}, {0, 51}, {52, 57}, {52, 57}, {55, 127}, {58, 127}}},
        {{false, true, true, true, true, false},
         {{0, 51}, {0, 51}, {0, 57}, {52, 127}, {58, 127}, {58, 127}}},
        {{true, true, false, true, false, true},
         {{0, 127}, {0, 51}, {52, 57}, {52, 57}, {58, 127}, {58, 127}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(plan.keysCovered(row.made), row.keys);
}

// Round robins: each layer's takes follow one another, the first named as without them; a
// bank records one take, whatever the settings ask.
TEST(DumpPlan, TakesOfEachNoteAndLayer) {
    dumpSettings settings;
    settings.singleNote = false;
    settings.startNoteIndex = 0; // C3, F#3, C4
    settings.endOctaveIndex = 4;
    settings.noteStep = 6;
    settings.velocities = {60, 127};
    settings.roundRobins = 3;
    settings.outBaseName = "Pad";
    settings.format = outputFormat::sfz;
    const dumpPlan plan(settings, {});
    ASSERT_EQ(plan.takes, 3);
    ASSERT_EQ(plan.recordings.size(), 3u * 2 * 3);
    const plannedRecording& fifth = plan.recordings[4]; // C3 v127, second take
    EXPECT_EQ(fifth.note, 48);
    EXPECT_EQ(fifth.velocity, 127);
    EXPECT_EQ(fifth.take, 1);
    EXPECT_EQ(plan.describe(fifth), "C-3 v127 take 2");
    EXPECT_EQ(plan.wavFileName(3), "Pad_C-3_v127.wav");
    EXPECT_EQ(plan.wavFileName(4), "Pad_C-3_v127_rr2.wav");
    EXPECT_EQ(plan.sharedOutputFile(settings), "");

    // A note counts as made when any take of it is: F#3 v60 loses its first take only and
    // keeps its keys; C4 v60 loses every take and leaves its keys to F#3.
    std::vector<bool> made(plan.recordings.size(), true);
    made[6] = false; // F#3 v60 take 1
    for (const std::size_t lost : {12u, 13u, 14u})
        made[lost] = false;
    const std::vector<valueRange> keys = plan.keysCovered(made);
    EXPECT_EQ(keys[7], (valueRange{52, 127})); // F#3 v60 take 2
    EXPECT_EQ(keys[8], (valueRange{52, 127}));
    EXPECT_EQ(keys[10], (valueRange{52, 57})); // F#3 v127 keeps C4 v127 beside it
    EXPECT_EQ(keys[17], (valueRange{58, 127}));

    settings.format = outputFormat::soundFont;
    const dumpPlan bank(settings, {});
    EXPECT_EQ(bank.takes, 1);
    EXPECT_EQ(bank.recordings.size(), 3u * 2);
    EXPECT_EQ(bank.describe(bank.recordings[1]), "C-3 v127");
}

// Programs of one name, whatever their case, get base names of their own, even when a program
// already has the name the second would take; no two of a plan's files are one.
TEST(DumpPlan, EveryProgramAFileName) {
    dumpSettings settings;
    settings.programs = {0, 1, 2, 3, 4, 5};
    settings.outDirectory = "out";
    settings.outBaseName = "Bank";
    settings.format = outputFormat::sfz;
    const dumpPlan plan(settings, {"A", "A (2)", "A", "Pad", "pad", "a"});
    std::vector<std::string> names;
    for (const plannedProgram& p : plan.programs)
        names.push_back(p.baseName);
    EXPECT_EQ(names,
              (std::vector<std::string>{"A", "A (2)", "A (2-2)", "Pad", "pad (4)", "a (5)"}));
    EXPECT_EQ(plan.sharedOutputFile(settings), "");

    dumpPlan clashing = plan;
    clashing.programs[1].baseName = "a";
    EXPECT_EQ(clashing.sharedOutputFile(settings), "out/a.sfz"); // a file for each program
}

// The files a dump makes, as the table of formats lays them out: the instrument file, and the
// recordings' WAV files beside it or in a folder of its name.
TEST(DumpPlan, TheFilesOfEachFormat) {
    struct formatCase {
        const char* name;
        std::vector<std::string> files;
        bool flushesASingleNote;
        bool holdsFloat;
    };
    const formatCase cases[] = {
        {"sf2", {"out/Pad.sf2"}, true, false},
        {"wav", {"out/Pad_C-3.wav", "out/Pad_D-3.wav"}, false, true},
        {"sfz", {"out/Pad.sfz", "out/Pad/Pad_C-3.wav", "out/Pad/Pad_D-3.wav"}, false, true},
        {"dspreset",
         {"out/Pad.dspreset", "out/Pad/Pad_C-3.wav", "out/Pad/Pad_D-3.wav"},
         false,
         true},
        // The archive takes the WAV files in, and their folder goes.
        {"multisample",
         {"out/Pad.multisample", "out/Pad/Pad_C-3.wav", "out/Pad/Pad_D-3.wav"},
         false,
         true},
        {"xpm", {"out/Pad.xpm", "out/Pad_C-3.wav", "out/Pad_D-3.wav"}, false, true},
    };
    EXPECT_EQ(formatNames(), "sf2, wav, sfz, dspreset, multisample or xpm");
    EXPECT_EQ(formatNamed("flac"), nullptr);
    for (const formatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const outputFormatFacts* facts = formatNamed(c.name);
        ASSERT_NE(facts, nullptr);
        dumpSettings settings;
        settings.format = facts->format;
        settings.outDirectory = "out";
        settings.outBaseName = "Pad";
        settings.singleNote = false;
        settings.endNoteIndex = 2; // C-3 .. D-3, every second note
        settings.endOctaveIndex = settings.startOctaveIndex;
        settings.noteStep = 2;
        EXPECT_EQ(dumpPlan(settings, {}).outputFiles(settings), c.files);
        EXPECT_TRUE(flushesAfterEachNote(settings));
        settings.singleNote = true;
        EXPECT_EQ(flushesAfterEachNote(settings), c.flushesASingleNote);
        settings.samples = sampleFormat::float32;
        EXPECT_EQ(samplesFit(settings), c.holdsFloat);
    }
}

} // namespace
} // namespace kelvanorix
