/*
 * Looks the number up in the standard library's generic (errno) category.
 */
#include "platform/systemError.h"

#include <system_error>

namespace kelvanorix {

std::string systemErrorText(int code) {
    return std::generic_category().message(code);
}

} // namespace kelvanorix
