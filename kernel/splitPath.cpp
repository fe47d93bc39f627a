/*
 * Cuts a path in two by scanning back from its end for either kind of separator.
 */
#include "kernel/splitPath.h"

#include "platform/assertion.h"
#include "platform/fixedText.h"

#include <cstring>

namespace kelvanorix {

void splitPath(const char* name, char* path, std::size_t pathSize, char* filename,
               std::size_t filenameSize) {
    KELVANORIX_ASSERT(name && path && filename, "name && path && filename", "machine");
    KELVANORIX_ASSERT(pathSize > 0 && filenameSize > 0, "pathSize && filenameSize", "machine");
    const std::size_t length = std::strlen(name);
    // Ends one past the last separator, or at 0 when there is none: "a/b.dll" gives 2, so the
    // folder is the 1 character before the slash and the name starts at index 2.
    std::size_t separator = length;
    while (separator > 0 && name[separator - 1] != '\\' && name[separator - 1] != '/')
        --separator;
    if (separator == 0) {
        path[0] = '\0';
        copyTerminated(filename, filenameSize, {name, length});
        return;
    }
    copyTerminated(path, pathSize, {name, separator - 1});
    copyTerminated(filename, filenameSize, {name + separator, length - separator});
}

} // namespace kelvanorix
