#pragma once

#include "formatcheck/instrumentZone.h"
#include "record/outputFormats.h"

#include <string>
#include <vector>

namespace kelvanorix {

// One way an instrument file departs from the instrument the dump made: its format (the
// format table's name: "dspreset"), the file, the zone ("C-4 v1-127 (Piano_C-4.wav)", empty
// when the whole file is wrong) and what is wrong, in the file's own terms against the
// reference's: "its loop ends before frame 88200, the SFZ's before 88210".
struct structureProblem {
    std::string format;
    std::string file;
    std::string zone;
    std::string problem;
};

// The instrument files in folder of the formats of the table (record/outputFormats), by their
// extensions: BASE.EXT for baseName, or every such file when baseName is empty. A multisample
// is its archive or its folder.
std::vector<std::string> instrumentFilesIn(const std::string& folder,
                                           const std::string& baseName = {});

// The zones of the instrument file at path, of format, by that format's reader (see
// instrumentReaders.h). Reads the file only; any thread.
instrumentZones zonesOfFile(outputFormat format, const std::string& path);

// Reads every instrument file of instrumentFiles (of one dump: dumpPlan::instrumentFiles, or
// instrumentFilesIn) and compares each format's zones with the SFZ's (or, without an SFZ, with
// those of the first format of the table given), field by field in each format's own units:
// keys, velocities, root, loop, release, gain, tuning and take. The WAV files the zones name,
// beside the instrument files (a WAV series, an MPC program's) and where the reference names them
// (an SFZ's folder), are compared by their "smpl" and "inst" chunks. A field a format cannot hold
// is not compared, nor a zone it cannot hold (a release sample where it has no release triggers, a
// later take where it has no round robins). Answers every difference, and a file that cannot be
// read as a problem of its own; empty when every format holds the same instrument. Reads files
// only; any thread.
std::vector<structureProblem> checkInstrumentFiles(const std::vector<std::string>& instrumentFiles);

} // namespace kelvanorix
