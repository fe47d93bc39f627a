#pragma once

#include <cstdint>
#include <cstdio>

namespace kelvanorix {

// Positions in a stdio file past 2 GiB, where long has 32 bits (Windows): the files a dump
// keeps its recordings in grow as large as the recordings.
std::int64_t filePosition(std::FILE* file); // -1 when it cannot be told
bool seekFile(std::FILE* file, std::int64_t offset);

} // namespace kelvanorix
