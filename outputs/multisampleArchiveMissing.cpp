// A build without libzip (a Windows build from Linux): it writes multisample folders only.
#include "outputs/multisampleArchive.h"

namespace kelvanorix {

std::string writeMultisampleArchive(const std::string&, const std::string&,
                                    const std::vector<std::string>&) {
    return "this build of Kelvanorix makes no archives (it has no libzip): --multisample-folder "
           "writes the multisample as a folder";
}

} // namespace kelvanorix
