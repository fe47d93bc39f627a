#pragma once

#include <string>

namespace kelvanorix {

// What kind of program library a file is, read from its first bytes whatever its name ends in:
// a Windows library (a PE file) for 64-bit x86, 32-bit x86 or another processor, or anything else
// (a library of this system, or no library at all, which the loader will say).
enum class libraryFormat { other, windows64, windows32, windowsOther };

libraryFormat libraryFormatOf(const std::string& path);

} // namespace kelvanorix
