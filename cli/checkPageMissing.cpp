// The check's page where there is no Qt to paint it: the report alone is written, and there is
// no page to name.
#include "report/checkPageFile.h"

namespace kelvanorix {

std::string writeCheckPage(const std::string&) {
    return {};
}

std::string checkPagePath(const std::string&) {
    return {};
}

} // namespace kelvanorix
