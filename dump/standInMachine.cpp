/*
 * Fills a machine's fields from a plugin description and answers host calls out of them, without
 * loading a plugin. The constructor copies names, values and counts into the inherited fields,
 * while parameter texts are read later from the object's own copy of the description.
 */
#include "dump/standInMachine.h"

#include "kernel/splitPath.h"
#include "platform/fixedText.h"

#include <algorithm>
#include <memory>

namespace kelvanorix {

namespace {

// What a caller's buffer for a parameter's text holds at least.
constexpr std::size_t displaySize = 64;

} // namespace

standInMachine::standInMachine(const pluginDescription& description) : description(description) {
    kind = description.kind;
    nParams = std::max(description.parameters, 0);
    audioOutputs = description.audioOutputs;
    uniqueId = description.uniqueId;
    params.assign(static_cast<std::size_t>(nParams), parameter{});
    // The stated count and the list can differ in length, so the loop stops at the shorter: a
    // count of 10 with 4 entries leaves the last 6 parameters value-initialised.
    for (std::size_t i = 0; i < params.size() && i < description.parameterList.size(); ++i) {
        const pluginDescription::parameterFacts& facts = description.parameterList[i];
        copyTerminated(params[i].name, sizeof params[i].name, facts.name.c_str());
        copyTerminated(params[i].label, sizeof params[i].label, facts.label.c_str());
        params[i].value = facts.value;
    }
    nPrograms = static_cast<std::int32_t>(description.programNames.size());
    programNames.assign(description.programNames.size(), programName{});
    for (std::size_t i = 0; i < programNames.size(); ++i)
        copyTerminated(programNames[i].data(), programNames[i].size(),
                       description.programNames[i].c_str());
    copyTerminated(name, sizeof name, description.name.c_str());
}

bool standInMachine::load(const char* path) {
    splitPath(path, this->path, sizeof this->path, filename, sizeof filename);
    return true;
}

float standInMachine::getParameter(int index) {
    return index >= 0 && index < nParams ? params[static_cast<std::size_t>(index)].value : 0.0f;
}

// Checked against the described list, not nParams: a parameter without an entry gets the base
// class's text.
bool standInMachine::getParameterDisplay(int index, char* text) {
    if (index < 0 || static_cast<std::size_t>(index) >= description.parameterList.size())
        return machineBody::getParameterDisplay(index, text);
    copyTerminated(text, displaySize,
                   description.parameterList[static_cast<std::size_t>(index)].display.c_str());
    return true;
}

bool standInMachine::setProgram(int program) {
    // A plugin with no programs still accepts program 0, since the limit is at least 1; with 3
    // programs, 0 to 2 pass.
    if (program < 0 || program >= std::max(nPrograms, 1))
        return false;
    currentProgram = program;
    return true;
}

bool standInMachine::setSampleRate(int) {
    return true;
}

machineFactory standInMachine::factory(const pluginDescription& description) {
    // The description is captured by value, so the factory may outlive the caller's; the probe
    // ignores the path it is given.
    return {[description] { return std::make_unique<standInMachine>(description); },
            [kind = description.kind](const char*) { return kind; }};
}

} // namespace kelvanorix
