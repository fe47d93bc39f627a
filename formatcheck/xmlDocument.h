#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanorix {

// One element of an XML file as the instrument readers need it: its name, its attributes in
// their order (entities decoded), the text directly inside it, and its children.
struct xmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<xmlElement> children;

    // The attribute's value, or null when it has none of that name.
    const std::string* attribute(std::string_view key) const;
    // The first child of that name, or null.
    const xmlElement* child(std::string_view childName) const;
    // The text of the first child of that name, or null when there is none.
    const std::string* childText(std::string_view childName) const;
};

// What parseXml made of a text: the root element, or why the text is no XML the readers take
// (empty when it is).
struct xmlDocument {
    xmlElement root;
    std::string problem;
};

// A small reader of the XML our instrument files are written in: a declaration, comments,
// elements, attributes in either quotes, the five named entities and character references, and
// CDATA. A document type is refused (its entities could make a small file huge), and so is
// anything not well-formed, nesting deeper than 64 elements, or a character reference that is
// no character. It reads within the text it is given and never beyond it.
xmlDocument parseXml(std::string_view text);

} // namespace kelvanorix
