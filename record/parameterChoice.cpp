/*
 * Resolves one command-line parameter setting against the machine's parameters. The text is split,
 * the value is checked, and only then is the name looked up, first as a name and then as an index.
 * The first step that fails puts its message in error, so a result is usable only when error is
 * empty.
 */
#include "record/parameterChoice.h"

#include "kernel/machineBody.h"
#include "record/programChoice.h"

#include <charconv>

namespace kelvanorix {

namespace {

bool wholeNumber(const std::string& text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::string namesOf(const machineBody& machine) {
    std::string names;
    for (int i = 0; i < machine.nParams; ++i)
        names += (i ? ", " : "") + std::to_string(i) + " \"" +
                 machine.params[static_cast<std::size_t>(i)].name + "\"";
    return names.empty() ? "the plugin has none" : names;
}

} // namespace

parameterChoice findParameter(const std::string& text, const machineBody& machine) {
    parameterChoice choice;
    // Splitting at the last '=' lets a name contain one: "a=b=0.5" sets "a=b" to 0.5.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) {
        choice.error = "--param takes NAME=VALUE or INDEX=VALUE, not \"" + text + "\"";
        return choice;
    }
    const std::string name = text.substr(0, equals);
    const std::string number = text.substr(equals + 1);
    double value = -1.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The range test is negated as a whole so that "nan", which from_chars accepts, fails it too.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
        !(value >= 0.0 && value <= 1.0)) {
        choice.error = "the value of the parameter \"" + name + "\" must be from 0 to 1, not \"" +
                       number + "\"";
        return choice;
    }
    choice.value.value = static_cast<float>(value);
    int index = -1;
    // Both sides are folded before comparing, and the first match wins when names repeat.
    for (int i = 0; i < machine.nParams && index < 0; ++i)
        if (foldedName(machine.params[static_cast<std::size_t>(i)].name) == foldedName(name))
            index = i;
    // An index counts only when no name matched, so a parameter named "3" is preferred to the one
    // at index 3.
    if (int number = -1;
        index < 0 && wholeNumber(name, number) && number >= 0 && number < machine.nParams)
        index = number;
    if (index < 0)
        choice.error = "the plugin has no parameter \"" + name + "\"; it has " + namesOf(machine);
    choice.value.index = index;
    return choice;
}

} // namespace kelvanorix
