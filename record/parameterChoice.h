#pragma once

#include "record/dumpSettings.h"

#include <string>

namespace kelvanorix {

class machineBody;

// A parameter value a user means, or why it cannot be told.
struct parameterChoice {
    parameterValue value;
    std::string error; // empty when value is the one meant
};

// "NAME=VALUE" or "INDEX=VALUE" among machine's parameters: VALUE from 0 to 1, as VST 2 counts
// it; NAME as the plugin gives it, compared without regard to case. A name no parameter has is
// an error that lists the names there are.
parameterChoice findParameter(const std::string& text, const machineBody& machine);

} // namespace kelvanorix
