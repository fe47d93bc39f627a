#include "cli/terminalText.h"

#include "platform/utf8Text.h"

#include <algorithm>
#include <cstdio>

namespace kelvanorix {

std::string terminalText(std::string_view text) {
    std::string safe;
    for (std::size_t at = 0; at < text.size();) {
        const utf8Character c = utf8At(text, at);
        if (c.length > 0 && nameCharacter(c.code)) {
            safe.append(text.substr(at, c.length));
            at += c.length;
            continue;
        }
        // A control, C1's too, or a byte that is not text: shown, never acted on.
        for (std::size_t i = 0; i < std::max<std::size_t>(c.length, 1); ++i) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X",
                          static_cast<unsigned char>(text[at + i]));
            safe += escaped;
        }
        at += std::max<std::size_t>(c.length, 1);
    }
    return safe;
}

} // namespace kelvanorix
