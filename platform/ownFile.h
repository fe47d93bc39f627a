#pragma once

#include <cstdio>
#include <string>

namespace kelvanorix {

// Opens path as std::fopen does with mode, its handle kept from the programs this process starts
// afterwards. A worker started while a dump writes (one in place of a worker that crashed)
// would otherwise hold the file open as long as it runs: on Windows the file could then not be
// renamed into place or removed.
std::FILE* openOwnFile(const std::string& path, const char* mode);

} // namespace kelvanorix
