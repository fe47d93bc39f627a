/*
 * Reads numbers out of text with std::from_chars, which skips no leading space and takes no plus
 * sign, so the text is trimmed and one '+' dropped first. A failure comes back as an empty
 * optional.
 */
#include "formatcheck/zoneNumbers.h"

#include <charconv>
#include <cmath>

namespace kelvanorix {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<long long> wholeNumber(std::string_view text, long long lo, long long hi) {
    text = trimmed(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Reading must stop exactly at the end of the text: "12x" stops at the x and is refused, not
    // taken as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lo ||
        value > hi)
        return std::nullopt;
    return value;
}

std::optional<double> decimalNumber(std::string_view text) {
    text = trimmed(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan"; the finite test turns them away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> wholeDecimal(std::string_view text, long long lo, long long hi) {
    const std::optional<double> value = decimalNumber(text);
    // The range is tested before the cast, since converting a double too large for long long is
    // undefined.
    if (!value || *value != std::floor(*value) || *value < static_cast<double>(lo) ||
        *value > static_cast<double>(hi))
        return std::nullopt;
    return static_cast<long long>(*value);
}

} // namespace kelvanorix
