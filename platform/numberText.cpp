/*
 * Formats doubles with std::to_chars, which ignores the locale, into stack buffers; a number that
 * does not fit comes out as "0".
 */
#include "platform/numberText.h"

#include <charconv>

namespace kelvanorix {

std::string numberText(double value, int significantDigits) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value,
                                            std::chars_format::general, significantDigits);
    return error == std::errc() ? std::string(text, end) : "0";
}

std::string pointText(double value, int decimals) {
    // The largest double has 309 digits before the point, so with sign and point 89 decimals still
    // fit.
    char text[400]; // the largest double in full
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : "0";
}

} // namespace kelvanorix
