#pragma once

#include "kernel/machineHost.h"
#include "kernel/pluginReference.h"

#include <string>

namespace kelvanorix {

// Loads the LV2 plugin that plugin names into slot of host (reading its bundle first if it is
// not installed): empty when it is loaded, else why not, as the host words it. On failure the
// slot keeps what it held. A build without lilv (Windows) hosts none, and says so.
std::string loadLv2Plugin(machineHost& host, int slot, const pluginReference& plugin);

} // namespace kelvanorix
