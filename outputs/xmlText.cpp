/*
 * Turns text into XML attribute text by decoding one UTF-8 character at a time and copying,
 * replacing or escaping it; xmlPair wraps the result in a name and double quotes, with a leading
 * space so that pairs can be chained.
 */
#include "outputs/xmlText.h"

#include "platform/utf8Text.h"

#include <algorithm>

namespace kelvanorix {

std::string xmlAttribute(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const utf8Character character = utf8At(text, at);
        const char c = text[at];
        // A length of 0 marks a byte that does not decode; stepping over at least one byte keeps
        // the loop from standing still on it. Since at has already moved on, the multi-byte branch
        // below reaches back by the length.
        at += std::max<std::size_t>(character.length, 1);
        if (character.length == 0)
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that is not text
        else if (!nameCharacter(character.code))
            out += ' ';
        else if (character.length > 1)
            out.append(text, at - character.length, character.length);
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else
            out += c;
    }
    return out;
}

std::string xmlPair(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + xmlAttribute(value) + "\"";
}

} // namespace kelvanorix
