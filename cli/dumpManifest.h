#pragma once

#include "record/dumpObserver.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"

#include <string>
#include <vector>

namespace kelvanorix {

// What dump --manifest needs to know of a finished dump beyond its plan.
struct dumpFacts {
    std::string plugin;      // as the command line named it
    int program = -1;        // the program set, when the settings name none
    std::string programName; // its name
    std::string state;       // the sound kept beside the files, or empty
};

// The manifest of a dump: a line for each recording written (reports, in the order they were
// finished), format by format (formats that share their WAV files list them once), none for
// those whose files were removed again; paths relative to the dump's folder.
std::string dumpManifestText(const dumpSettings& settings, const dumpPlan& plan,
                             const std::vector<recordingReport>& reports,
                             const std::vector<std::string>& removed, const dumpFacts& facts);

} // namespace kelvanorix
