/*
 * Turns comma-separated text into lists of numbers, stopping at the first part found wrong and
 * returning its message without values. Velocities must rise, while programs keep the order typed
 * and lose their repeats.
 */
#include "record/valueLists.h"

#include "record/programChoice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace kelvanorix {

namespace {

constexpr std::size_t mostLayers = 16;

// The comma-separated parts of text; empty parts are kept, so "1,,2" is found wrong.
std::vector<std::string_view> parts(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t from = 0;
    for (std::size_t comma = text.find(',');; comma = text.find(',', from)) {
        // For the last part comma is npos, and substr cuts the huge count to the end of the text.
        // Empty text gives one empty part, not none.
        result.push_back(text.substr(from, comma - from));
        if (comma == std::string_view::npos)
            return result;
        from = comma + 1;
    }
}

// Takes the text whole or not at all: "12a", "+5" and a value too large for an int fail. A minus
// sign is read, so the callers check the range.
bool number(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

} // namespace

valueList parseVelocities(const std::string& text) {
    valueList list;
    for (const std::string_view part : parts(text)) {
        int velocity = 0;
        if (!number(part, velocity) || velocity < 1 || velocity > 127)
            return {{},
                    "--velocities takes velocities from 1 to 127, such as 40,80,127, not \"" +
                        std::string(part) + "\""};
        if (!list.values.empty() && velocity <= list.values.back())
            return {{}, "the velocities of --velocities must rise: " + text};
        list.values.push_back(velocity);
    }
    if (list.values.size() > mostLayers)
        return {{}, "--velocities takes at most 16 velocities"};
    return list;
}

valueList parsePrograms(const std::string& text, const std::vector<std::string>& names) {
    const auto count = static_cast<int>(names.size());
    valueList list;
    // Keeps the place of the first mention: "5,0-6" gives 5, 0, 1, 2, 3, 4, 6.
    const auto add = [&list](int program) {
        if (std::find(list.values.begin(), list.values.end(), program) == list.values.end())
            list.values.push_back(program);
    };
    if (text == "all") {
        for (int program = 0; program < count; ++program)
            add(program);
    } else {
        for (const std::string_view part : parts(text)) {
            // Searching from 1 keeps a leading minus from passing for the dash of a range: "-3" is
            // read as a number and refused below.
            const std::size_t dash = part.find('-', 1);
            int first = 0;
            int last = 0;
            const bool good =
                dash == std::string_view::npos
                    ? number(part, first) && number(part, last)
                    : number(part.substr(0, dash), first) && number(part.substr(dash + 1), last);
            // "Pad-2" fails as a range and is looked up as a name, while "3x" begins with a digit
            // and is an error.
            if (!good && !part.empty() && !std::isdigit(static_cast<unsigned char>(part[0]))) {
                const programChoice named = findProgram(std::string(part), names);
                if (!named.error.empty())
                    return {{}, named.error};
                add(named.program);
                continue;
            }
            if (!good || first < 0 || last < first)
                return {{},
                        "--programs takes program numbers and ranges such as 0-3,7, or all, "
                        "not \"" +
                            std::string(part) + "\""};
            // Checked before the loop, so a range such as 0-2000000000 is refused before any of it
            // is added.
            if (last >= count)
                return {{},
                        "program " + std::to_string(last) + " does not exist: the plugin has " +
                            std::to_string(count) + (count == 1 ? " program" : " programs")};
            for (int program = first; program <= last; ++program)
                add(program);
        }
    }
    // Only "all" can get here with nothing, since each typed part either adds a program or returns
    // an error.
    if (list.values.empty())
        return {{}, "the plugin has no programs for --programs"};
    return list;
}

} // namespace kelvanorix
