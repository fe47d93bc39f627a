#include "platform/standardOutput.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvanorix {

namespace {

#ifdef _WIN32
int duplicate(int fd) {
    return _dup(fd);
}
int duplicateOnto(int from, int onto) {
    return _dup2(from, onto);
}
std::FILE* streamOn(int fd) {
    return _fdopen(fd, "w");
}
#else
// Above the standard three, and closed in any program this one starts: a plugin's helper
// must not hold it open.
int duplicate(int fd) {
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}
int duplicateOnto(int from, int onto) {
    return dup2(from, onto);
}
std::FILE* streamOn(int fd) {
    return fdopen(fd, "w");
}
#endif

constexpr int outputFd = 1;
constexpr int errorFd = 2;

} // namespace

std::FILE* claimStandardOutput() {
    std::fflush(stdout);
    const int own = duplicate(outputFd);
    if (own < 0)
        return stdout;
    std::FILE* const stream = streamOn(own);
    if (!stream || duplicateOnto(errorFd, outputFd) < 0) {
        if (stream)
            std::fclose(stream);
        return stdout;
    }
    return stream;
}

} // namespace kelvanorix
