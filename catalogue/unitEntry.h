#pragma once

#include "catalogue/catalogueUnits.h"

#include <optional>
#include <string>

namespace kelvanorix {

// A unit's entry, the mark that it is complete: a first line naming the unit's fingerprint and
// the recordings it holds, then its manifest lines as the catalogue's manifest takes them.
std::string unitEntryText(const catalogueUnit& unit, const std::string& lines);

// The manifest lines of a unit's entry, when the entry is whole and of this very unit: its
// fingerprint the plan's, every planned recording there, once, each line a recording's whose
// file is under root, and, when its plugin keeps its sound beside its files (keepsSound), whose
// sound's file is too. Else nothing, with why in problem.
std::optional<std::string> entryLines(const std::string& text, const catalogueUnit& unit,
                                      const std::string& root, bool keepsSound,
                                      std::string& problem);

// A line of failures.jsonl: {"unit": "amsynth/0042", "reason": "..."}.
std::string failureLine(const std::string& unit, const std::string& reason);

} // namespace kelvanorix
