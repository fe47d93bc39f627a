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

} // namespace kelvanorix
