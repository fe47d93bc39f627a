#include "platform/fixedText.h"

#include <algorithm>
#include <cstring>

namespace kelvanorix {

void copyPadded(char* field, std::size_t size, std::string_view text) {
    const std::size_t kept = std::min(text.size(), size);
    std::memcpy(field, text.data(), kept);
    std::memset(field + kept, 0, size - kept);
}

void copyTerminated(char* field, std::size_t size, std::string_view text) {
    if (size == 0)
        return;
    copyPadded(field, size - 1, text.substr(0, size - 1));
    field[size - 1] = '\0';
}

} // namespace kelvanorix
