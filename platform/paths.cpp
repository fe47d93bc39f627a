/*
 * Joins folders and names, and finds programs beside the running one by asking the system for the
 * executable's path.
 */
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace kelvanorix {

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    const char last = folder.back();
    // On Windows '/' counts as well, so "C:/out/" gets no backslash added.
    if (last == '/' || last == pathSeparator)
        return folder + name;
    return folder + pathSeparator + name;
}

std::string programFolder() {
#ifdef _WIN32
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
    // When the call fails the path is empty and stays so, and joinPath then gives the bare name.
    return program.substr(0, program.find_last_of("\\/"));
#else
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Where the link cannot be read, the current folder stands in.
    return error ? std::string(".") : program.parent_path().string();
#endif
}

std::string siblingProgram(const std::string& name) {
#ifdef _WIN32
    return joinPath(programFolder(), name + ".exe");
#else
    return joinPath(programFolder(), name);
#endif
}

} // namespace kelvanorix
