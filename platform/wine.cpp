#include "platform/wine.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kelvanorix::wine {

namespace fs = std::filesystem;

namespace {

bool executable(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
#ifdef _WIN32
    return true;
#else
    return access(path.c_str(), X_OK) == 0;
#endif
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The program's path in the first folder of the PATH that holds it, or an empty text.
std::string onPath(const char* program) {
    const std::string folders = environment("PATH");
    std::string_view rest = folders;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(':'), rest.size());
        const std::string_view folder = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // An empty entry is the current folder, which a program is not looked up in here.
        if (!folder.empty() && executable(fs::path(folder) / program))
            return (fs::path(folder) / program).string();
    }
    return {};
}

} // namespace

std::string find(const std::string& named) {
    if (!named.empty())
        return named;
    if (std::string wine64 = onPath("wine64"); !wine64.empty())
        return wine64;
    std::string script = onPath("wine");
    // Debian's "wine" is a script that runs its 64-bit loader after a word about 32-bit Wine
    // on every start; the loader itself says nothing.
    const fs::path debianLoader = "/usr/lib/wine/wine64";
    if (!script.empty() && executable(debianLoader))
        return debianLoader.string();
    return script;
}

std::string windowsPath(const std::string& path) {
    std::error_code error;
    const fs::path whole = fs::absolute(path, error);
    std::string text = "Z:" + (error ? path : whole.lexically_normal().string());
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::vector<std::string> quietEnvironment() {
    std::vector<std::string> entries;
    for (const auto& [name, value] :
         {std::pair{"WINEDEBUG", "-all"}, std::pair{"WINEDLLOVERRIDES", "mscoree,mshtml="}})
        if (!std::getenv(name))
            entries.push_back(std::string(name) + "=" + value);
    return entries;
}

std::string prefixFolder() {
    const std::string prefix = environment("WINEPREFIX");
    return prefix.empty() ? environment("HOME") + "/.wine" : prefix;
}

bool prefixExists() {
    std::error_code error;
    return fs::exists(fs::path(prefixFolder()) / "dosdevices", error);
}

} // namespace kelvanorix::wine
