#include "platform/temporaryFile.h"

#include "platform/ownFile.h"
#include "platform/paths.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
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

#ifndef _WIN32
// Whether a file named ".kelvanorix-PID-[HOST-]XXXXXX" was left by a process of this machine
// that has ended. Without a host, the name is of this machine's (its temporary folder's).
bool abandoned(std::string_view name) {
    if (!name.starts_with(prefix))
        return false;
    const std::string_view rest = name.substr(std::string_view(prefix).size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || rest.find_first_not_of("0123456789") != dash)
        return false; // not named by a process we can ask after
    const std::string_view tail = rest.substr(dash + 1);
    constexpr std::size_t uniquePart = 7; // "-XXXXXX"
    if (tail.size() > uniquePart && tail[tail.size() - uniquePart] == '-' &&
        tail.substr(0, tail.size() - uniquePart) != machineName())
        return false; // another machine's
    const long owner = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
    return owner > 0 && ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH;
}
#endif

} // namespace

const std::string& machineName() {
    static const std::string name = [] {
        char host[256] = {};
#ifdef _WIN32
        DWORD size = sizeof host - 1;
        if (!GetComputerNameA(host, &size))
            return std::string("host");
#else
        if (gethostname(host, sizeof host - 1) != 0)
            return std::string("host");
#endif
        std::string kept;
        for (const char* c = host; *c && kept.size() < 32; ++c)
            kept += std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' ? *c : '_';
        return kept.empty() ? std::string("host") : kept;
    }();
    return name;
}

temporaryFile::temporaryFile(const std::string& folder) {
    const std::string where = folder.empty() ? systemTemporaryFolder() : folder;
#ifdef _WIN32
    char buffer[MAX_PATH + 1] = {};
    if (GetTempFileNameA(where.c_str(), "kvx", 0, buffer) == 0)
        return;
    name = buffer;
    file = openOwnFile(buffer, "w+b");
    if (!file)
        std::remove(buffer);
#else
    std::string pattern = ownedFilePattern(where);
    const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return;
    name = pattern;
    file = fdopen(descriptor, "w+b");
    if (!file) {
        close(descriptor);
        std::remove(name.c_str());
    }
#endif
    // Recordings pass through these files by the megabyte: a large buffer saves most calls
    // into the system. Given no buffer, the C library may keep its own small one whatever size
    // it is asked for (glibc does).
    if (file) {
        streamBuffer = std::make_unique_for_overwrite<char[]>(streamBufferBytes);
        std::setvbuf(file, streamBuffer.get(), _IOFBF, streamBufferBytes);
    }
}

#ifndef _WIN32
std::string ownedFilePattern(const std::string& folder) {
    return joinPath(folder, std::string(prefix) + std::to_string(getpid()) + "-" + machineName() +
                                "-XXXXXX");
}
#endif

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
        if (!abandoned(it->path().filename().string()))
            continue; // not ours, or its process lives, or may
        std::error_code removal;
        if (fs::remove(it->path(), removal))
            ++removed;
    }
    return removed;
#endif
}

void temporaryFile::closeStream() {
    if (file)
        std::fclose(file);
    file = nullptr;
}

temporaryFile::~temporaryFile() {
    closeStream();
    if (!name.empty())
        std::remove(name.c_str());
}

} // namespace kelvanorix
