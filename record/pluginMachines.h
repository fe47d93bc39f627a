#pragma once

#include "kernel/machineFactory.h"

namespace kelvanorix {

// The machines of the plugins the tool hosts (VST 2.x): what the hosts of the front ends and
// the workers are made with. The one place that names a kind of plugin.
machineFactory pluginMachines();

} // namespace kelvanorix
