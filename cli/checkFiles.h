#pragma once

#include <cstdio>
#include <string>

namespace kelvanorix {

// check-files FOLDER [BASE]: compares the instrument files in folder (BASE.EXT, or all of them)
// with one another (formatcheck/structureCheck.h) and prints each difference on out, one a
// line: "FORMAT FILE: ZONE: PROBLEM". Answers 0 when they all hold the same instrument, 1 when
// any differs or cannot be read, 2 when the folder holds no instrument file to compare.
int checkFiles(const std::string& folder, const std::string& baseName, std::FILE* out);

} // namespace kelvanorix
