#pragma once

#include "kernel/machineBody.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix {

// What a worker tells of the plugin it has loaded ("loaded" and "names").
struct pluginDescription {
    // A parameter as the worker found it after loading.
    struct parameterFacts {
        std::string name;
        std::string label;
        float value = 0.0f;
        std::string display;
    };

    int kind = kindInstrument;
    int parameters = 0;
    std::int32_t uniqueId = 0;
    std::vector<parameterFacts> parameterList; // when the worker named them
    int audioOutputs = 2;
    std::string name;
    std::vector<std::string> programNames;
};

} // namespace kelvanorix
