/*
 * Finds installed plugins in two steps: a list of candidate folders is cut down to those that
 * exist, then folders are walked for entries with a given extension. Both steps keep the order of
 * their input, so what comes from an earlier folder stays ahead of what comes from a later one.
 */
#include "platform/installFolders.h"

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

std::vector<std::string> installFolders(const char* listVariable,
                                        const std::vector<std::string>& inHome,
                                        const std::vector<std::string>& elsewhere) {
    std::vector<std::string> candidates;
    const std::string listed = environment(listVariable);
    for (std::size_t from = 0; from < listed.size();) {
        // With no separator left, find gives npos and min turns it into the list's size. "/a::/b"
        // gives "/a" (0 to 2), an empty piece at 3 that is skipped, and "/b" (4 to 6); from is
        // then 7 and the loop ends.
        const std::size_t end = std::min(listed.find(listSeparator, from), listed.size());
        if (end > from)
            candidates.push_back(listed.substr(from, end - from));
        from = end + 1;
    }
    // The two texts are joined as they are, so each entry of inHome must bring its own leading
    // slash.
    if (const std::string home = environment("HOME"); !home.empty())
        for (const std::string& folder : inHome)
            candidates.push_back(home + folder);
    candidates.insert(candidates.end(), elsewhere.begin(), elsewhere.end());
    std::vector<std::string> folders;
    for (const std::string& folder : candidates) {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> pluginFilesIn(const std::vector<std::string>& folders,
                                       const std::string& suffix) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code error;
        std::vector<fs::path> matched;
        for (fs::recursive_directory_iterator
                 it(folder, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            if (it->path().extension() != suffix)
                continue;
            if (it->is_directory(error)) {
                matched.push_back(it->path());
                // Must come before the iterator moves on: otherwise the walk would enter the
                // bundle and could list a file of the same extension inside it as another plugin.
                it.disable_recursion_pending();
            } else if (it->is_regular_file(error)) {
                matched.push_back(it->path());
            }
        }
        std::sort(matched.begin(), matched.end());
        for (const fs::path& p : matched)
            found.push_back(p.string());
    }
    return found;
}

} // namespace kelvanorix
