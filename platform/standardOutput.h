#pragma once

#include <cstdio>

namespace kelvanorix {

// Keeps the process's standard output for the program's own lines: answers a stream on it (a
// descriptor that the programs this one starts do not inherit), and
// points the standard output descriptor at standard error, so that whatever else writes to it
// (a plugin's printf) reaches the terminal without mixing into what a script reads. Answers
// stdout itself when the descriptors cannot be set up. Called once, before any plugin is loaded.
std::FILE* claimStandardOutput();

} // namespace kelvanorix
