#pragma once

#include "record/dumpSettings.h"

#include <string>
#include <vector>

namespace kelvanorix {

class machineBody;

// Keys or velocities from lo to hi, both included.
struct valueRange {
    int lo = 0;
    int hi = 127;
    bool operator==(const valueRange&) const = default;
};

// One program of a dump: its number (-1: whatever program the plugin has, unchanged) and the
// base name its files and its bank preset take.
struct plannedProgram {
    int number = -1;
    std::string baseName;
    std::string name; // as the plugin names it
};

// One recording of a dump: a note at one velocity in one program, and the keys and velocities
// it answers for in a bank.
struct plannedRecording {
    int programIndex = 0; // into dumpPlan::programs
    int note = 0;
    int layer = 0; // index of the velocity layer
    int velocity = 0;
    int take = 0; // of the note's round robins, from 0
    valueRange keys;
    valueRange velocities;
    // After it, the plugin's level at dumpPlan::probedVelocities is measured at its note.
    bool probes = false;
};

// Every recording of a dump, in the order they are made: program by program, note by note
// upwards, for each note its velocity layers from the softest, and for each layer its takes. Made
// from the settings before anything is recorded; the outputs only follow it.
class dumpPlan {
public:
    // programNames: the names of the settings' programs, in their order (none when the
    // settings name no program).
    dumpPlan(const dumpSettings& settings, const std::vector<std::string>& programNames);

    std::vector<plannedProgram> programs;
    std::vector<int> notes;  // the recorded notes, rising
    std::vector<int> layers; // the velocity of each layer, rising
    int takes = 1;           // round robins of each note and layer
    std::vector<plannedRecording> recordings;
    // The velocities at which the plugin's level is measured (measuresVelocity), after the
    // first recording of the notes about an octave apart; none when it is not.
    std::vector<int> probedVelocities;

    // A recording as the user reads it: "C-4", with "v80" when there are several layers,
    // "take 2" when there are several takes and "in program 3" when there are several programs.
    std::string describe(const plannedRecording& r) const;
    // A program as the user reads it: "program 2834: Tubular Pad", "program 7" when it has no
    // name; empty for the plugin's program left as it is.
    std::string programLabel(int programIndex) const;
    // What names the recording's files and samples: "C-4", "C-4_v80", and "C-4_v80_rr2" for
    // a second take (the first keeps the name it has without round robins).
    std::string fileTag(const plannedRecording& r) const;
    // The WAV file of recording index: its program's base name and its tag, "Piano_C-4.wav".
    std::string wavFileName(std::size_t index) const;
    // The file of recording index's release sample: its WAV file's name with "_release".
    std::string releaseFileName(std::size_t index) const;
    // The keys each recording answers for once some were not made (made[i] false: the plugin
    // failed on recording i): the notes made of each program and layer (in any take) share the
    // keys as the plan's notes do, so a note left out leaves no hole. Recordings not made keep
    // theirs.
    std::vector<valueRange> keysCovered(const std::vector<bool>& made) const;
    // The instrument files a dump of settings writes, with their folder, format by format: the
    // bank or BASE.sfz; with a file for each program (instrumentPerProgram), each named after
    // its program.
    std::vector<std::string> instrumentFiles(const dumpSettings& settings) const;
    // Every file a dump of settings writes, with its folder: the instrument files first, then
    // the WAV files, once for formats that share their folder.
    std::vector<std::string> outputFiles(const dumpSettings& settings) const;
    // A file that two of outputFiles would both be written to, their case aside (a file system
    // that ignores case holds one); empty when there is none.
    std::string sharedOutputFile(const dumpSettings& settings) const;
};

// How many recordings a dump of settings makes, counted without planning them: a plan of
// millions takes long to make and much memory to hold.
long long recordingCount(const dumpSettings& settings);
// The notes a dump of settings records in each program, rising: its single note, or those of
// its range (recordedNotes).
std::vector<int> notesOf(const dumpSettings& settings);
// Says that a dump of settings would make more recordings than it may, with the count and the
// least time of sound they hold; raising names how the limit is raised ("--max-recordings").
std::string tooManyRecordingsText(const dumpSettings& settings, const std::string& raising);

// Of the notes recorded (rising), those whose velocity response is measured: the first, and
// each next one at least an octave above the last so chosen.
std::vector<int> probedNotes(const std::vector<int>& notes);

// The notes a range records: start, every step-th note after it, and end.
std::vector<int> recordedNotes(int start, int end, int step);
// The keys recorded note i of notes answers for: those nearer to it than to its neighbours (a
// key halfway between two goes to the lower), from key 0 for the first and up to 127 for the
// last.
valueRange keyRangeOf(const std::vector<int>& notes, std::size_t i);
// The velocities layer j answers for: from one above the layer below (1 for the first) up to
// its own velocity (127 for the top layer).
valueRange velocityRangeOf(const std::vector<int>& layers, std::size_t j);

// The folder the WAV files of a dump of settings go in, for its first format: the output
// folder, or a folder in it named after the base name (SFZ, Decent Sampler).
std::string recordingFolder(const dumpSettings& settings);
// Each folder a dump of settings writes WAV files in, once, as the settings of the first of its
// formats whose recordings go there (withFormat; recordingFolder of each names the folder), in
// the order of the formats: formats that share a folder share its WAV files.
std::vector<dumpSettings> recordingFolderSettings(const dumpSettings& settings);

} // namespace kelvanorix
