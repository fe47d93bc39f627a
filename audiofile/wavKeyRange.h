#pragma once

#include <string>

namespace kelvanorix {

// Sets the low and high note of the "inst" chunk of a WAV file written before (wavWriter's
// instrument), in place: the two bytes change and nothing else, so the file is whole at every
// moment. Every chunk length is checked against the file's. Answers an empty text, or why the
// file could not be changed (no "inst" chunk, not a WAV file, a failed read or write).
std::string rewriteKeyRange(const std::string& path, int lowKey, int highKey);

} // namespace kelvanorix
