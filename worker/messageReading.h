#pragma once

#include <cstdio>
#include <string>

namespace kelvanorix {

// Reading the dump's messages: lines off the input, and the numbers in their fields.

// A whole decimal number in [lowest, highest], or false.
bool number(const std::string& text, long long lowest, long long highest, long long& value);
// A decimal number in the C locale, or false.
bool decimal(const std::string& text, double& value);
// One line of at most workerProtocol::longestLine bytes, without its '\n'. False at the end of
// the input; a longer line sets tooLong.
bool readLine(std::FILE* in, std::string& line, bool& tooLong);

} // namespace kelvanorix
