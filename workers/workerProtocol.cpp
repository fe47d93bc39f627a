#include "workers/workerProtocol.h"

#include "platform/hexDigits.h"

#include <algorithm>

namespace kelvanorix::workerProtocol {

std::string encode(std::string_view field) {
    std::string out;
    for (const char c : field) {
        // Unsigned, so that bytes from 0x80 up compare and index hexDigits correctly where char is
        // signed: 0xE9 becomes "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '%') {
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    // Unambiguous, because a literal '%' travels as "%25".
    return out.empty() ? "%" : out; // an empty field is a lone '%'
}

std::optional<std::vector<std::string>> decode(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    // With <=, an empty line or a trailing space still yields an empty raw field, which is refused
    // below.
    while (from <= line.size()) {
        const std::size_t space = std::min(line.find(' ', from), line.size());
        const std::string_view raw = line.substr(from, space - from);
        std::string field;
        if (raw != "%") {
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] != '%') {
                    field += raw[i];
                    continue;
                }
                // Both digits must lie within this field: "%4" is refused, "%41" gives 'A'.
                if (i + 2 >= raw.size())
                    return std::nullopt;
                const int high = hexValue(raw[i + 1]);
                const int low = hexValue(raw[i + 2]);
                if (high < 0 || low < 0)
                    return std::nullopt;
                field += static_cast<char>(high * 16 + low);
                i += 2;
            }
            if (raw.empty())
                return std::nullopt; // two spaces, or a space at an end
        }
        fields.push_back(field);
        // After the last field this is line.size() + 1, which ends the loop.
        from = space + 1;
    }
    return fields;
}

std::string line(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields)
        text += (text.empty() ? "" : " ") + encode(field);
    return text + "\n";
}

} // namespace kelvanorix::workerProtocol
