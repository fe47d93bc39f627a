#pragma once

#include <string>

namespace kelvanorix {

// A number as file formats write it: a '.' for the decimal point whatever the process's locale
// (the window's is the user's, where printf writes "0,25"), in at most significantDigits
// significant digits, the shortest way ("0.25", "2", "1e-05").
std::string numberText(double value, int significantDigits);
// value with decimals places after the point and never an exponent ("0.000012"), for formats
// whose readers know no exponent.
std::string pointText(double value, int decimals);

} // namespace kelvanorix
