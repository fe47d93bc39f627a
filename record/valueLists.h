#pragma once

#include <string>
#include <vector>

namespace kelvanorix {

// A list of numbers the user typed (on the command line, or in the window), or what is wrong
// with it.
struct valueList {
    std::vector<int> values;
    std::string error; // empty when the list is good
};

// "40,80,127": 1 to 16 velocities from 1 to 127, each above the one before.
valueList parseVelocities(const std::string& text);

// "0-3,7", or "all" for every program of names: each program once, in the order given. A part
// that is not a number or a range names a program as findProgram reads it: "Tubular Pad,0-3".
valueList parsePrograms(const std::string& text, const std::vector<std::string>& names);

} // namespace kelvanorix
