#pragma once

#include <string>

namespace kelvanorix {

// The separator the outputs put between folder and file name.
#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// folder + separator + name; a folder that already ends in a separator gets no second one, and
// an empty folder gives the name alone.
std::string joinPath(const std::string& folder, const std::string& name);

// The folder of the running program, where the programs built with it are (the worker).
std::string programFolder();
// The path of a program built with this one: "kelvanorix-worker" in programFolder(), with the
// platform's ending for programs.
std::string siblingProgram(const std::string& name);

} // namespace kelvanorix
