/*
 * Cuts text through utf8Prefix, then copies it and zeroes what remains of the field.
 */
#include "platform/fixedText.h"

#include "platform/utf8Text.h"

#include <algorithm>
#include <cstring>

namespace kelvanorix {

void copyPadded(char* field, std::size_t size, std::string_view text) {
    const std::size_t kept = utf8Prefix(text, size).size();
    std::memcpy(field, text.data(), kept);
    std::memset(field + kept, 0, size - kept);
}

void copyTerminated(char* field, std::size_t size, std::string_view text) {
    if (size == 0)
        return;
    // With size 8, at most 7 bytes hold text and the last is the zero.
    copyPadded(field, size - 1, text);
    field[size - 1] = '\0';
}

} // namespace kelvanorix
