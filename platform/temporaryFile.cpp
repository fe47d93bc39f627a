#include "platform/temporaryFile.h"

#include "platform/paths.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

namespace kelvanorix {

namespace {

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
    std::string pattern = joinPath(where, ".kelvanorix-XXXXXX");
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

temporaryFile::~temporaryFile() {
    if (file) {
        std::fclose(file);
        std::remove(name.c_str());
    }
}

} // namespace kelvanorix
