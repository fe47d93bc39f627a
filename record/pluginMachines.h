#pragma once

#include "kernel/machineFactory.h"
#include "kernel/machineHost.h"
#include "kernel/pluginReference.h"

#include <string>

namespace kelvanorix {

// The machines of the plugins the tool hosts (VST 2.x): what the hosts of the front ends and
// the workers are made with. The one place that names a kind of plugin.
machineFactory pluginMachines();

// Loads the plugin that plugin names into slot of host, with the machines of its format:
// empty when it is loaded, else why not, as the host words it. On failure the slot keeps what
// it held.
std::string loadReferenced(machineHost& host, int slot, const pluginReference& plugin);

} // namespace kelvanorix
