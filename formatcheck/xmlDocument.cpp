/*
 * Parses XML text into a tree of elements in one forward pass, by recursive descent, and looks up
 * attributes and children in that tree. The parser's methods share one position in the text and
 * one problem text. Each step that fails records the problem where it stands and answers false,
 * which its callers hand up unchanged until parsing stops. The lookups answer pointers into the
 * tree, which last only while the tree stands unchanged.
 */
#include "formatcheck/xmlDocument.h"

#include <charconv>
#include <cstdint>

namespace kelvanorix {

// Parsed elements hold no name twice, so the first match is the only one. An attribute with an
// empty value answers a pointer to an empty string, not null.
const std::string* xmlElement::attribute(std::string_view key) const {
    for (const auto& [name, value] : attributes)
        if (name == key)
            return &value;
    return nullptr;
}

const xmlElement* xmlElement::child(std::string_view childName) const {
    for (const xmlElement& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

// Null means there is no such child; a child without text gives a pointer to an empty string.
const std::string* xmlElement::childText(std::string_view childName) const {
    const xmlElement* const c = child(childName);
    return c ? &c->text : nullptr;
}

namespace {

// Each level of elements is a level of recursion in element(), so this bounds the stack. The root
// is level 1: level 64 is read, level 65 refused.
constexpr int deepestNesting = 64;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes from 0x80 up are parts of UTF-8 characters and pass unexamined. The cast matters where
// char is signed, as they would be negative there.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// The first byte tells the length, and the others carry six bits each: 0xE9 becomes C3 A9, 0x20AC
// becomes E2 82 AC. Its caller has already refused surrogates and codes above 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Walks the text once; the first problem found stops it.
class xmlParser {
public:
    explicit xmlParser(std::string_view text) : text(text) {}

    // Works once per parser, as at and fail are not reset. When problem is set, root may hold a
    // half-read tree, so callers must look at problem first.
    xmlDocument parse() {
        xmlDocument document;
        if (text.starts_with("\xEF\xBB\xBF"))
            at = 3;
        // skipMisc also answers false without a problem, when the text is empty or something other
        // than '<' comes next; that is the missing root.
        if (!skipMisc() || !fail.empty()) {
            document.problem = fail.empty() ? problem("no root element") : fail;
            return document;
        }
        if (!element(document.root, 1)) {
            document.problem = fail;
            return document;
        }
        // The answer is ignored because false is the normal case here, at the end of the text. A
        // real failure shows in fail, and a second element leaves at short of the end.
        skipMisc();
        if (fail.empty() && at < text.size())
            fail = problem("text after the root element");
        document.problem = fail;
        return document;
    }

private:
    // "line 12: what", where the text stopped.
    std::string problem(const std::string& what) const {
        // Lines are counted only when a problem is reported, so the walk itself need not track
        // them.
        int line = 1;
        for (std::size_t i = 0; i < at && i < text.size(); ++i)
            line += text[i] == '\n';
        return "line " + std::to_string(line) + ": " + what;
    }

    // Keeps the first problem, and answers false so that callers can return it directly.
    bool failWith(const std::string& what) {
        if (fail.empty())
            fail = problem(what);
        return false;
    }

    // Needs at no greater than text.size(), beyond which substr throws. At the end the rest is
    // empty and nothing matches.
    bool startsHere(std::string_view s) const { return text.substr(at).starts_with(s); }

    void skipSpace() {
        while (at < text.size() && isSpace(text[at]))
            ++at;
    }

    // Past what ends with end; false when the text ends first.
    bool skipPast(std::string_view end) {
        // On failure at stays put, so the problem names the line where the comment or section
        // began, not the last line.
        const std::size_t found = text.find(end, at);
        if (found == std::string_view::npos)
            return failWith("the text ends inside a comment, declaration or CDATA");
        at = found + end.size();
        return true;
    }

    // Space, comments and declarations between elements; true when an element starts here.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsHere("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsHere("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsHere("<!DOCTYPE")) {
                return failWith("a document type, which these files never hold");
            } else {
                return startsHere("<");
            }
        }
    }

    bool name(std::string& out) {
        const std::size_t start = at;
        while (at < text.size() && isNameCharacter(text[at]))
            ++at;
        if (at == start)
            return failWith("a name was expected");
        out.assign(text.substr(start, at - start));
        return true;
    }

    // An entity or character reference after its '&'.
    bool reference(std::string& out) {
        // The longest references taken, such as "#x10FFFF", have 8 characters, so a ';' further
        // than 10 away belongs to something else.
        const std::size_t end = text.find(';', at);
        if (end == std::string_view::npos || end - at > 10)
            return failWith("an '&' that starts no reference");
        const std::string_view ref = text.substr(at, end - at);
        at = end + 1;
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.starts_with('#')) {
            // "#x41" is read as 41 in base 16, giving 65, 'A'. Checking end2 refuses digits with a
            // tail, such as "12z".
            const bool hex = ref.size() > 1 && (ref[1] == 'x');
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            const auto [end2, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (digits.empty() || error != std::errc() || end2 != digits.data() + digits.size() ||
                code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return failWith("a character reference that is no character");
            appendUtf8(out, code);
        } else {
            return failWith("an unknown entity &" + std::string(ref) + ";");
        }
        return true;
    }

    // On success at stands on the '>' or '/' that ends the tag, within the text, and element()
    // consumes it.
    bool attributes(xmlElement& e) {
        for (;;) {
            const std::size_t before = at;
            skipSpace();
            if (at >= text.size())
                return failWith("the text ends inside a tag");
            if (text[at] == '>' || text[at] == '/')
                return true;
            // Tested after the tag's end, so a="1"> passes while a="1"b="2" is refused.
            if (at == before)
                return failWith("no space between attributes");
            std::string key;
            if (!name(key))
                return false;
            skipSpace();
            if (at >= text.size() || text[at] != '=')
                return failWith("attribute " + key + " has no value");
            ++at;
            skipSpace();
            if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
                return failWith("attribute " + key + "'s value is not quoted");
            const char quote = text[at++];
            std::string value;
            while (at < text.size() && text[at] != quote) {
                if (text[at] == '<')
                    return failWith("a '<' inside attribute " + key);
                if (text[at] == '&') {
                    ++at;
                    if (!reference(value))
                        return false;
                } else {
                    value += text[at++];
                }
            }
            if (at >= text.size())
                return failWith("the text ends inside attribute " + key);
            ++at;
            if (e.attribute(key))
                return failWith("attribute " + key + " given twice");
            e.attributes.emplace_back(std::move(key), std::move(value));
        }
    }

    // Expects at on the '<' and leaves it just past the element's end. The element's text is
    // joined across its children: x<b/>y gives "xy", with all white space kept.
    bool element(xmlElement& e, int depth) {
        if (depth > deepestNesting)
            return failWith("elements nested deeper than " + std::to_string(deepestNesting));
        ++at; // '<'
        if (!name(e.name) || !attributes(e))
            return false;
        if (text[at] == '/') {
            if (at + 1 >= text.size() || text[at + 1] != '>')
                return failWith("a '/' that ends no tag");
            at += 2;
            return true;
        }
        ++at; // '>'
        for (;;) {
            if (at >= text.size())
                return failWith("the text ends inside <" + e.name + ">");
            // The longer openings are tested before the plain '<' they share; otherwise a closing
            // tag or comment would be taken for a child.
            if (startsHere("</")) {
                at += 2;
                std::string closing;
                if (!name(closing))
                    return false;
                skipSpace();
                if (closing != e.name || at >= text.size() || text[at] != '>')
                    return failWith("<" + e.name + "> is closed by </" + closing + ">");
                ++at;
                return true;
            }
            if (startsHere("<!--") || startsHere("<?")) {
                if (!skipPast(startsHere("<!--") ? "-->" : "?>"))
                    return false;
            } else if (startsHere("<![CDATA[")) {
                const std::size_t start = at + 9;
                at = start;
                if (!skipPast("]]>"))
                    return false;
                // at is already past the three characters of "]]>", hence the 3. The text is
                // copied as it stands, so an '&' in it is not decoded.
                e.text.append(text.substr(start, at - 3 - start));
            } else if (startsHere("<!")) {
                return failWith("a declaration inside <" + e.name + ">");
            } else if (text[at] == '<') {
                // The reference to the new child holds during the recursion, since this vector
                // grows again only after it returns.
                e.children.emplace_back();
                if (!element(e.children.back(), depth + 1))
                    return false;
            } else if (text[at] == '&') {
                ++at;
                if (!reference(e.text))
                    return false;
            } else {
                e.text += text[at++];
            }
        }
    }

    // A view, not a copy: the text must outlive the parser.
    std::string_view text;
    std::size_t at = 0;
    std::string fail;
};

} // namespace

// The document holds its own copies, so the text may go once this returns.
xmlDocument parseXml(std::string_view text) {
    return xmlParser(text).parse();
}

} // namespace kelvanorix
