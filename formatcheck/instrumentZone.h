#pragma once

#include "record/dumpPlan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

// A sustain loop as a zone plays it, in frames of its sample: from start up to, not including,
// end, whatever way the file writes its last frame.
struct zoneLoop {
    long long start = 0;
    long long end = 0;
    bool operator==(const zoneLoop&) const = default;
};

// One zone of an instrument file, in the same units whatever the format: what a reader got
// back of it. A field a format does not hold is left empty, and is then not compared.
struct instrumentZone {
    std::string sample;          // its WAV file's name, without folders
    std::string samplePath;      // as the file names it, from the file's folder; empty: beside it
    bool releaseTrigger = false; // started by the key-up
    int rootKey = 60;
    valueRange keys{0, 127};
    valueRange velocities{1, 127}; // a lowest velocity of 0 is read as 1: a note-on at 0 is none
    std::optional<zoneLoop> loop;
    // How long its release envelope takes to fall 60 dB, in seconds; 0: none of its own.
    std::optional<double> release60;
    std::optional<double> gainDb;    // at the velocity it was recorded at
    std::optional<double> tuneCents; // besides its root
    std::optional<int> seqPosition;  // its turn among the takes of its note, from 1
};

// The zones read from one instrument file, or why it could not be read (then no zones).
struct instrumentZones {
    std::vector<instrumentZone> zones;
    std::string problem;
    // The keys that choose a program rather than play a note, where the file has such switches.
    std::optional<valueRange> switches;
};

// The name a zone is known by in a report: "C-4 v1-127 (Piano_C-4.wav)", with " release" for a
// zone the key-up starts.
std::string zoneName(const instrumentZone& zone);
// The file name a sample's path ends in, after its last '/' or '\\'.
std::string sampleFileName(std::string_view path);

} // namespace kelvanorix
