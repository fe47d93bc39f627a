#pragma once

#include "catalogue/catalogueJob.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kelvanorix {

// What one shard records at a time and writes whole: one program, or one sound file, of a
// plugin of the job, as one dump into its own files.
struct catalogueUnit {
    std::size_t plugin = 0; // into catalogueJob::plugins
    int program = -1;       // -1: a sound file's unit
    std::string sound;      // the sound file, for a sound's unit
    std::string baseName;   // of its files: "0042", or the sound file's name; unique per plugin
    long long recordings = 0;
    // Of everything that makes its files what they are: the plugin's file and what it shows,
    // its options, its program or sound file, its recordings. Another fingerprint, other files.
    std::string fingerprint;
    // Round robins of each note and velocity: a dump leaves out takes that came out alike, so
    // a complete unit has every note and velocity, not every take.
    int takes = 1;

    // Its files' folder, relative to the output root: its plugin's name.
    std::string folder(const std::vector<jobPlugin>& plugins) const;
    // Where its marks are kept, relative to the output root: its entry (ending ".jsonl", its
    // manifest lines once it is complete), its claim (".claim") and why it last failed
    // (".failed").
    std::string mark(const std::vector<jobPlugin>& plugins, const char* ending) const;
};

// What the job needs to know of each plugin before it can be cut into units.
struct pluginFacts {
    std::vector<int> programs; // those the job records (none for a plugin of sound files)
    long long recordingsPerUnit = 0;
    int takes = 1;
    bool readable = true; // false: the plugin could not be read here, and makes no units
    // What tells this plugin from another at the same place: the fingerprint of its file (or
    // bundle; none for a plugin named by its URI), and of what it shows of itself (its name,
    // kind, parameters and programs), with the number of its programs.
    std::string fileFingerprint;
    std::string shownFingerprint;
    int programCount = 0;
    std::vector<std::string> soundFingerprints; // of its sound files, in the job's order
};

// The most bytes a unit's files add to its name: a dump's "_C#-1_v127_rr16_release.wav" and
// ".multisample", the catalogue's ".failed".
constexpr std::size_t unitNameEndings = 32;

// Every unit of the job, in the job's order: its plugins in turn, each one's programs (or
// sound files) in turn. Throws jobError for a sound file whose unit's files could not be named
// (a name too long).
std::vector<catalogueUnit> catalogueUnits(const catalogueJob& job,
                                          const std::vector<pluginFacts>& facts);

// Which of count shards records each unit: the largest units first, each to the shard with the
// least work so far (the lowest number of those), so shards are of even work whatever the
// units' sizes; the same on every node.
std::vector<int> shardsOf(const std::vector<catalogueUnit>& units, int count);

// "K/N" as --shard takes it: 0 <= K < N; false when it is not.
bool parseShard(const std::string& text, int& shard, int& count);

} // namespace kelvanorix
