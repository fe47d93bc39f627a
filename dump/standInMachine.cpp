#include "dump/standInMachine.h"

#include "kernel/splitPath.h"
#include "platform/fixedText.h"
#include "vsthost/vstMachine.h"

#include <algorithm>
#include <memory>

namespace kelvanorix {

standInMachine::standInMachine(const pluginDescription& description) : description(description) {
    kind = description.kind;
    nParams = std::max(description.parameters, 0);
    audioOutputs = description.audioOutputs;
    params.assign(static_cast<std::size_t>(nParams), parameter{});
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

bool standInMachine::command(int code, int value) {
    if (code != vstMachine::commandSetProgram || value < 0 || value >= std::max(nPrograms, 1))
        return false;
    currentProgram = value;
    return true;
}

machineFactory standInMachine::factory(const pluginDescription& description) {
    return {[description] { return std::make_unique<standInMachine>(description); },
            [kind = description.kind](const char*) { return kind; }};
}

} // namespace kelvanorix
