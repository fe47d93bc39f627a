#pragma once

#include <string>

namespace kelvanorix {

// What kind of program library a file is, read from its first bytes whatever its name ends in:
// a Windows library (a PE file) for 64-bit x86, 32-bit x86 or another processor, or anything else
// (a library of this system, or no library at all, which the loader will say).
enum class libraryFormat { other, windows64, windows32, windowsOther };

libraryFormat libraryFormatOf(const std::string& path);

// Whether the library at path is built for Windows where this system is not (always false on
// Windows, whose libraries are its own).
bool foreignWindowsLibrary(const std::string& path);

// Why the Windows plugin library at library, named path by the user, cannot be loaded at all
// (32-bit, another processor), for the user; empty when the Windows worker may try it.
std::string windowsLibraryRefusal(const std::string& path, const std::string& library);

// What the user is told of a Windows plugin at path that this process was asked to load.
std::string windowsPluginHere(const std::string& path);

} // namespace kelvanorix
