/*
 * Turns what a user types into a program number, and a program's name into text for messages and
 * file names. findProgram tries the text as a number, then as a whole name, then as the start of
 * one, and looks inside names only to word its error. Both sides are compared with case folded and
 * blanks at the end dropped: programNamesOf trims the names beforehand, findProgram the text.
 */
#include "record/programChoice.h"

#include "record/dumpSettings.h"

#include "kernel/machineBody.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace kelvanorix {

namespace {

// How many candidates an error lists before it says how many more there are.
constexpr std::size_t mostListed = 12;

// Trims the end only. The cast matters because isspace is undefined for a negative char, which a
// byte of a UTF-8 name can be.
std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// "12: Pad Soft, 40: Pad Warm" and how many more.
std::string listOf(const std::vector<int>& programs, const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < programs.size() && i < mostListed; ++i) {
        const auto p = static_cast<std::size_t>(programs[i]);
        text += (i ? ", " : "") + std::to_string(programs[i]) + ": " + names[p];
    }
    // For 15 programs the first 12 are listed, then " and 3 more".
    if (programs.size() > mostListed)
        text += " and " + std::to_string(programs.size() - mostListed) + " more";
    return text;
}

// The programs whose folded name satisfies test.
template <class Test>
std::vector<int> programsWhere(const std::vector<std::string>& names, Test test) {
    std::vector<int> found;
    for (std::size_t p = 0; p < names.size(); ++p)
        if (test(foldedName(names[p])))
            found.push_back(static_cast<int>(p));
    return found;
}

// The number must use up the whole text and fit an int, so 99999999999 is refused as not existing.
// With 128 names 127 passes and 128 does not; 0 passes even when there are no names.
programChoice byNumber(std::string_view text, const std::vector<std::string>& names) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 0 ||
        (number > 0 && static_cast<std::size_t>(number) >= names.size()))
        return {-1, "program " + std::string(text) + " does not exist: the plugin has " +
                        (names.empty() ? std::string("no programs")
                                       : std::to_string(names.size()) +
                                             (names.size() == 1 ? " program" : " programs"))};
    return {number, ""};
}

} // namespace

std::string foldedName(std::string_view name) {
    std::string result(name);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string programLabel(int number, const std::string& name) {
    std::string text = "program " + std::to_string(number);
    if (!name.empty())
        text += ": " + name;
    return text;
}

std::vector<std::string> programNamesOf(const machineBody& machine) {
    std::vector<std::string> names;
    for (int p = 0; p < machine.nPrograms; ++p)
        names.push_back(trimmed(machine.programNames[static_cast<std::size_t>(p)].data()));
    return names;
}

std::string bankBaseName(const machineBody& machine, int first) {
    return safeBaseName(*machine.name ? machine.name : "Kelvanorix bank", first);
}

bool genericProgramName(const std::string& name) {
    // For a name of blanks find_first_not_of gives npos; min turns that into the length, so substr
    // returns an empty string instead of throwing.
    const std::string folded =
        foldedName(trimmed(name.substr(std::min(name.size(), name.find_first_not_of(" \t")))));
    for (const char* generic :
         {"", "default", "default preset", "init", "initial", "init patch", "untitled"})
        if (folded == generic)
            return true;
    return false;
}

std::string programBaseName(const machineBody& machine, int program) {
    // A program outside either bound gets an empty name, which counts as generic below.
    const std::string name =
        program >= 0 && program < machine.nPrograms &&
                static_cast<std::size_t>(program) < machine.programNames.size()
            ? trimmed(machine.programNames[static_cast<std::size_t>(program)].data())
            : std::string();
    // A telling name stands alone, and so does any name when the plugin has none of its own to
    // add.
    if (!genericProgramName(name) || !*machine.name)
        return safeBaseName(name, program);
    const std::string plugin = trimmed(machine.name);
    return safeBaseName(machine.nPrograms > 1 && !name.empty() ? plugin + " - " + name : plugin,
                        program);
}

programChoice findProgram(const std::string& text, const std::vector<std::string>& names) {
    if (text.empty())
        return {-1, "give a program's number or name"};
    // A leading minus counts as numeric, so that "-3" is refused as a program that does not exist
    // rather than looked up as a name. Digits alone are read as a number even where a program has
    // them as its name.
    const bool numeric =
        std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (numeric && text != "-")
        return byNumber(text, names);
    const std::string wanted = foldedName(trimmed(text));
    // Whole names come before starts, so that "Pad" finds the program called just that although
    // "Pad Soft" begins with it too.
    std::vector<int> found =
        programsWhere(names, [&](const std::string& n) { return n == wanted; });
    if (found.empty())
        found = programsWhere(names, [&](const std::string& n) { return n.starts_with(wanted); });
    if (found.size() == 1)
        return {found.front(), ""};
    if (found.size() > 1)
        return {-1, "\"" + text + "\" could be " + std::to_string(found.size()) + " programs: " +
                        listOf(found, names) + "; give more of the name, or the number"};
    // A name that merely contains the text is never chosen, even when it is the only one; it is
    // offered in the error.
    found = programsWhere(
        names, [&](const std::string& n) { return n.find(wanted) != std::string::npos; });
    if (!found.empty())
        return {-1, "no program is named \"" + text +
                        "\"; these have it in their name: " + listOf(found, names)};
    return {-1, "no program is named \"" + text + "\" (kelvanorix-cli info PLUGIN lists them)"};
}

} // namespace kelvanorix
