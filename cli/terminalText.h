#pragma once

#include <string>
#include <string_view>

namespace kelvanorix {

// Text from a plugin (its name, its programs' names) made safe to print on a terminal: control
// characters, escape sequences' start included, are written as \xNN, so a name cannot move the
// cursor, recolour the terminal or fake a line of ours. Other bytes, UTF-8 included, stay.
std::string terminalText(std::string_view text);

} // namespace kelvanorix
