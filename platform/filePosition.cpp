/*
 * Wraps the stdio calls of each platform whose offsets are not a long; seeking counts from the
 * file's start and answers true on success.
 */
#include "platform/filePosition.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace kelvanorix {

std::int64_t filePosition(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

bool seekFile(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

} // namespace kelvanorix
