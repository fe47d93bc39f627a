#include "platform/temporaryFile.h"

#include "platform/paths.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace kelvanorix {

namespace {

constexpr const char* prefix = ".kelvanorix-";

std::string systemTemporaryFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::string(".") : folder.string();
}

} // namespace

temporaryFile::temporaryFile(const std::string& folder) {
    const std::string where = folder.empty() ? systemTemporaryFolder() : folder;
#ifdef _WIN32
    char buffer[MAX_PATH + 1] = {};
    if (GetTempFileNameA(where.c_str(), "kvx", 0, buffer) == 0)
        return;
    name = buffer;
    file = std::fopen(buffer, "w+b");
    if (!file)
        std::remove(buffer);
#else
    // The creator's process number in the name tells a file whose dump was killed.
    std::string pattern =
        joinPath(where, std::string(prefix) + std::to_string(getpid()) + "-XXXXXX");
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return;
    name = pattern;
    file = fdopen(descriptor, "w+b");
    if (!file) {
        close(descriptor);
        std::remove(name.c_str());
    }
#endif
}

int removeAbandonedTemporaryFiles(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return 0;
#else
    namespace fs = std::filesystem;
    std::error_code error;
    int removed = 0;
    const std::string where = folder.empty() ? systemTemporaryFolder() : folder;
    for (fs::directory_iterator it(where, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        const std::string rest = name.substr(std::string_view(prefix).size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || rest.find_first_not_of("0123456789") != dash)
            continue; // not named by a process we can ask after
        const long owner = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (owner <= 0 || ::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)
            continue; // its process lives, or may
        std::error_code removal;
        if (fs::remove(it->path(), removal))
            ++removed;
    }
    return removed;
#endif
}

temporaryFile::~temporaryFile() {
    if (file) {
        std::fclose(file);
        std::remove(name.c_str());
    }
}

} // namespace kelvanorix
