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

    // Its files' folder, relative to the output root: the plugin's name.
    std::string folder(const catalogueJob& job) const;
    // Where its manifest lines are kept once it is complete, relative to the output root.
    std::string entry(const catalogueJob& job) const;
};

// What the job needs to know of each plugin before it can be cut into units.
struct pluginFacts {
    std::vector<int> programs; // those the job records (none for a plugin of sound files)
    long long recordingsPerUnit = 0;
    bool readable = true; // false: the plugin could not be read here, and makes no units
};

// Every unit of the job, in the job's order: its plugins in turn, each one's programs (or
// sound files) in turn.
std::vector<catalogueUnit> catalogueUnits(const catalogueJob& job,
                                          const std::vector<pluginFacts>& facts);

// Which of count shards records each unit: the largest units first, each to the shard with the
// least work so far (the lowest number of those), so shards are of even work whatever the
// units' sizes; the same on every node.
std::vector<int> shardsOf(const std::vector<catalogueUnit>& units, int count);

// "K/N" as --shard takes it: 0 <= K < N; false when it is not.
bool parseShard(const std::string& text, int& shard, int& count);

} // namespace kelvanorix
