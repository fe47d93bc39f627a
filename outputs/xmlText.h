#pragma once

#include <string>

namespace kelvanorix {

// text as an XML attribute's value holds it: & < > " ' as entities, characters no name may
// hold (controls, a tab and a line end among them, and those XML refuses) as spaces, and bytes
// that are not UTF-8 as U+FFFD. The same serves as an element's text.
std::string xmlAttribute(const std::string& text);

// A value as an attribute: ` name="value"`, escaped.
std::string xmlPair(const char* name, const std::string& value);

} // namespace kelvanorix
