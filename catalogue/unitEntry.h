#pragma once

#include "catalogue/catalogueUnits.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

// A unit's entry, the mark that it is complete: a first line naming the unit's fingerprint, the
// recordings it holds, the fingerprint of the lines that follow and each file they name with
// its size and fingerprint as it was written, then its manifest lines as the catalogue's
// manifest takes them. The files are read under root as they are now.
std::string unitEntryText(const catalogueUnit& unit, const std::string& lines,
                          const std::string& root);

// The manifest lines of a unit's entry, when the entry is whole and of this very unit, and its
// files are what it says: its fingerprint the plan's, its lines as they were written, every
// planned recording there once in each format's files, each line of the unit's program naming
// a file of the unit's own under root, of the size and fingerprint the entry gives it (an
// entry of an earlier version gives none), a WAV file holding the frames its line says, and,
// when its plugin keeps its sound beside its files (keepsSound), whose sound's file is there
// too. Else nothing, with why in problem.
std::optional<std::string> entryLines(const std::string& text, const catalogueUnit& unit,
                                      const std::vector<jobPlugin>& plugins,
                                      const std::string& root, bool keepsSound,
                                      std::string& problem);

// A line of failures.jsonl: {"unit": "amsynth/0042", "reason": "..."}.
std::string failureLine(const std::string& unit, const std::string& reason);

} // namespace kelvanorix
