#pragma once

#include <string>

namespace kelvanorix {

// A number as file formats write it: a '.' for the decimal point whatever the process's locale
// (the window's is the user's, where printf writes "0,25"), in at most significantDigits
// significant digits, the shortest way ("0.25", "2", "1e-05").
std::string numberText(double value, int significantDigits);

} // namespace kelvanorix
