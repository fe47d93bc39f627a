#pragma once

#include "lv2host/lv2Catalogue.h"
#include "record/dumpSettings.h"

#include <string>
#include <vector>

namespace kelvanorix {

// The plugins installed on this system, for a front end to offer: the VST 2 libraries in
// folders (each with its subfolders), each with the kind its probe finds (0 for none), and the
// LV2 plugins. The libraries are probed in a worker of settings (its workerProgram), so that no
// plugin code runs in the front end: a library that crashes or hangs its probe is of kind 0,
// and a fresh worker probes the rest. Without a worker program they are probed here. Listening,
// each VST 2 instrument is also played a probe note (soundsOnProbe), and those that made no
// sound are marked silent; one whose note ends its worker is not.
std::vector<installedPlugin> scanPlugins(const dumpSettings& settings,
                                         const std::vector<std::string>& folders,
                                         bool listening = false);

} // namespace kelvanorix
