#include "cli/terminalText.h"

#include <cstdio>

namespace kelvanorix {

std::string terminalText(std::string_view text) {
    std::string safe;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            safe += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        safe += escaped;
    }
    return safe;
}

} // namespace kelvanorix
