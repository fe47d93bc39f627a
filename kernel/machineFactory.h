#pragma once

#include "kernel/machineBody.h"

#include <functional>
#include <memory>

namespace kelvanorix {

// How a host makes its machines, handed to it by whoever knows the kinds of machine (the VST
// host gives vstMachine::factory()), so the kernel knows none of them.
struct machineFactory {
    // A new, empty machine, ready for load.
    std::function<std::unique_ptr<machineBody>()> create;
    // What a file is, without keeping it loaded: 0 not loadable, 1 instrument, 2 effect.
    std::function<int(const char* path)> probe;
};

} // namespace kelvanorix
