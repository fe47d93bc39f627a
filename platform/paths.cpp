#include "platform/paths.h"

namespace kelvanorix {

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    const char last = folder.back();
    if (last == '/' || last == pathSeparator)
        return folder + name;
    return folder + pathSeparator + name;
}

} // namespace kelvanorix
