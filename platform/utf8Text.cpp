/*
 * Decodes strictly, one character at a time, and builds the other text rules on that decoder. A
 * length of 0 marks bad bytes, and callers then decide how to go on: cleaning replaces one byte
 * and tries again at the next, while cutting leaves the bytes as they are.
 */
#include "platform/utf8Text.h"

namespace kelvanorix {

namespace {

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

utf8Character utf8At(std::string_view text, std::size_t at) {
    // Read unchecked, so at must be below text.size().
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    // C0 and C1 could only begin overlong forms, and F5 upward only codes past U+10FFFF.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size())
        return {};
    // Keeps the lead byte's payload bits. For E2 82 AC the mask is 0x0F, giving 2, then 0x82, then
    // 0x20AC.
    char32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!continuation(byte))
            return {};
        code = (code << 6) | (byte & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return {};
    return {code, length};
}

bool nameCharacter(char32_t code) {
    return code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0x9F) && code != 0xFFFE &&
           code != 0xFFFF;
}

std::string cleanName(std::string_view text, char replacement) {
    std::string clean;
    for (std::size_t at = 0; at < text.size();) {
        const utf8Character c = utf8At(text, at);
        if (c.length > 0 && nameCharacter(c.code))
            clean.append(text.substr(at, c.length));
        else
            clean += replacement;
        at += c.length > 0 ? c.length : 1;
    }
    return clean;
}

std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
    if (bytes >= text.size())
        return text;
    // Back to the lead byte of the character the cut falls in, if it falls in one.
    std::size_t start = bytes;
    // A character has at most three continuation bytes, so three steps back suffice. Cutting 61 E2
    // 82 AC at 3 steps back to 1, where the character would end at 4, so only the first byte is
    // kept.
    while (start > 0 && bytes - start < 3 && continuation(static_cast<unsigned char>(text[start])))
        --start;
    const utf8Character c = utf8At(text, start);
    return text.substr(0, c.length > 0 && start + c.length > bytes ? start : bytes);
}

} // namespace kelvanorix
