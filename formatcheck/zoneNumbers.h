#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvanorix {

// Numbers as the instrument files write them, surrounding space allowed, nothing else: a whole
// number within lo..hi, or a finite decimal number (a point, an exponent). Empty when the text
// is none.
std::optional<long long> wholeNumber(std::string_view text, long long lo, long long hi);
std::optional<double> decimalNumber(std::string_view text);
// A decimal number that is also whole (a multisample's frames are written "88200.000").
std::optional<long long> wholeDecimal(std::string_view text, long long lo, long long hi);

// Keys and velocities: 0 to 127.
inline constexpr long long highestMidiValue = 127;
// Frames and loop points: what a WAV file's 32-bit counts hold.
inline constexpr long long mostFrames = 0xFFFFFFFFLL;

} // namespace kelvanorix
