/*
 * Gathers candidate folders from the environment and from fixed places, then keeps those that are
 * directories, in the order gathered. Filtering comes last, so that one test for existence and
 * duplicates serves all the sources.
 */
#include "dump/pluginFolders.h"

#include "platform/wine.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kelvanorix {

namespace {

std::string environment(const char* name) {
    const char* const value = std::getenv(name);
    return value ? value : "";
}

#ifdef _WIN32
constexpr char listSeparator = ';';
#else
constexpr char listSeparator = ':';
#endif

} // namespace

std::vector<std::string> pluginFolders() {
    std::vector<std::string> candidates;
    const std::string listed = environment("VST_PATH");
    // With ':' as the separator, "/a::/b" gives "/a" and "/b": the empty entry has end == from and
    // is skipped. After the last separator find gives npos, which min turns into the size, so the
    // rest is taken and the loop ends.
    for (std::size_t from = 0; from < listed.size();) {
        const std::size_t end = std::min(listed.find(listSeparator, from), listed.size());
        if (end > from)
            candidates.push_back(listed.substr(from, end - from));
        from = end + 1;
    }
    if (const std::string home = environment("HOME"); !home.empty())
        candidates.push_back(home + "/.vst");
#ifndef _WIN32
    candidates.push_back("/usr/lib/vst");
    candidates.push_back("/usr/local/lib/vst");
    candidates.push_back(wine::prefixFolder() + "/drive_c/Program Files/VSTPlugins");
#endif
    std::vector<std::string> folders;
    for (const std::string& folder : candidates) {
        // With an error code, is_directory answers false for a folder it cannot examine instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

} // namespace kelvanorix
