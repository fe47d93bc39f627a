#include "platform/numberText.h"

#include <charconv>

namespace kelvanorix {

std::string numberText(double value, int significantDigits) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value,
                                            std::chars_format::general, significantDigits);
    return error == std::errc() ? std::string(text, end) : "0";
}

} // namespace kelvanorix
