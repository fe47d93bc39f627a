#pragma once

#include <cstdio>
#include <string>

namespace kelvanorix {

// Reading the dump's messages off the input.

// One line of at most workerProtocol::longestLine bytes, without its '\n'. False at the end of
// the input; a longer line sets tooLong.
bool readLine(std::FILE* in, std::string& line, bool& tooLong);

} // namespace kelvanorix
