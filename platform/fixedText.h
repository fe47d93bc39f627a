#pragma once

#include <cstddef>
#include <string_view>

namespace kelvanorix {

// Text into the fixed-size character fields of records and file formats. Both cut the text to
// fit, never inside a UTF-8 character, and fill the rest of the field with zeros, so no byte of
// it is left from before.

// At most size - 1 characters: the field always ends in a zero (names the host reads back as C
// strings).
void copyTerminated(char* field, std::size_t size, std::string_view text);
// At most size characters: a text that fills the field has no zero after it (the SoundFont
// name fields, whose full width is the name).
void copyPadded(char* field, std::size_t size, std::string_view text);

template <std::size_t N> void copyTerminated(char (&field)[N], std::string_view text) {
    copyTerminated(field, N, text);
}

template <std::size_t N> void copyPadded(char (&field)[N], std::string_view text) {
    copyPadded(field, N, text);
}

} // namespace kelvanorix
