/*
 * Opens files with one letter added to the mode: "wb" becomes "wbN" on Windows and "wbe"
 * elsewhere.
 */
#include "platform/ownFile.h"

namespace kelvanorix {

std::FILE* openOwnFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::string own = std::string(mode) + "N"; // _O_NOINHERIT
#else
    const std::string own = std::string(mode) + "e"; // O_CLOEXEC
#endif
    return std::fopen(path.c_str(), own.c_str());
}

} // namespace kelvanorix
