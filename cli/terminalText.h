#pragma once

#include <string>
#include <string_view>

namespace kelvanorix {

// Text from a plugin (its name, its programs' names) made safe to print on a terminal: control
// characters (C1's too: U+009B starts an escape sequence as ESC [ does) and bytes that are not
// UTF-8 are written as \xNN, so a name cannot move the cursor, recolour the terminal or fake a
// line of ours. Other characters stay.
std::string terminalText(std::string_view text);

} // namespace kelvanorix
