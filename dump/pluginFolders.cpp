/*
 * Chooses each platform's VST 2 search places at compile time and leaves the lookup itself to
 * installFolders.
 */
#include "dump/pluginFolders.h"

#include "platform/installFolders.h"
#include "platform/wine.h"

namespace kelvanorix {

std::vector<std::string> pluginFolders() {
#ifdef _WIN32
    return installFolders("VST_PATH", {"/.vst"}, {});
#else
    // The Wine entry is built on every call, from what prefixFolder answers then.
    return installFolders("VST_PATH", {"/.vst"},
                          {"/usr/lib/vst", "/usr/local/lib/vst",
                           wine::prefixFolder() + "/drive_c/Program Files/VSTPlugins"});
#endif
}

} // namespace kelvanorix
