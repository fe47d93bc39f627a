#pragma once

namespace kelvanorix {

// The digits a byte is written in as %XX, upper case.
inline constexpr const char* hexDigits = "0123456789ABCDEF";

// The value of a hex digit of either case; -1 for any other character.
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace kelvanorix
