#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanorix {

// Names come from plugins, preset files and users, in any bytes; every file a dump writes
// names them in a format that takes only well-formed UTF-8 (XML, JSON, SFZ lines, the
// terminal). These are the rules for such text, in one place.

// The UTF-8 character at text[at]: its code point and its length in bytes; length 0 when the
// bytes there are not a well-formed character (a stray or missing continuation, an overlong
// form, a surrogate, past U+10FFFF).
struct utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};
utf8Character utf8At(std::string_view text, std::size_t at);

// Whether a character may stand in a name the outputs write: no control (C0, DEL, C1) and none
// XML refuses (U+FFFE, U+FFFF).
bool nameCharacter(char32_t code);

// text as a name every writer can hold: each byte that is not part of a well-formed character,
// and each character that may not stand in a name, becomes replacement.
std::string cleanName(std::string_view text, char replacement = '_');

// The longest start of text of at most bytes that does not end inside a well-formed
// character.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes);

} // namespace kelvanorix
