/*
 * Redirects output at the level of descriptors, so text written through the C streams and text
 * written straight to a descriptor are moved alike. Small wrappers give Windows and POSIX the same
 * set of calls, and the two public functions are built on them. Each flushes the streams it is
 * about to move, since text still buffered would otherwise come out at the new destination.
 */
#include "platform/standardOutput.h"

#include "platform/systemError.h"

#include <cerrno>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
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
int openForAppending(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int closeFd(int fd) {
    return _close(fd);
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
int openForAppending(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}
int closeFd(int fd) {
    return close(fd);
}
#endif

constexpr int outputFd = 1;
constexpr int errorFd = 2;

} // namespace

std::FILE* claimStandardOutput() {
    std::fflush(stdout);
    // The copy comes before descriptor 1 is pointed elsewhere; afterwards nothing would lead to
    // the original output.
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

std::string sendStandardStreamsTo(const std::string& path) {
    const int file = openForAppending(path);
    if (file < 0)
        return systemErrorText(errno);
    std::fflush(stdout);
    std::fflush(stderr);
    const bool moved = duplicateOnto(file, outputFd) >= 0 && duplicateOnto(file, errorFd) >= 0;
    // Taken before the close, which may overwrite errno. Closing is fine after a move, as
    // descriptors 1 and 2 then refer to the open file themselves.
    const int error = errno;
    closeFd(file);
    return moved ? std::string() : systemErrorText(error);
}

} // namespace kelvanorix
