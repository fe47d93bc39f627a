#pragma once

#include <cstdio>
#include <string>

namespace kelvanorix {

// Keeps the process's standard output for the program's own lines: answers a stream on it (a
// descriptor that the programs this one starts do not inherit), and
// points the standard output descriptor at standard error, so that whatever else writes to it
// (a plugin's printf) reaches the terminal without mixing into what a script reads. Answers
// stdout itself when the descriptors cannot be set up. Called once, before any plugin is loaded.
std::FILE* claimStandardOutput();

// Points standard output and standard error at the file path, appended to, so that what
// libraries, plugins and the programs this one starts print goes there instead of the terminal.
// Answers the reason it could not (the streams then stay as they were), or an empty text.
std::string sendStandardStreamsTo(const std::string& path);

} // namespace kelvanorix
