#pragma once

#include "kernel/machineFactory.h"
#include "kernel/machineHost.h"
#include "kernel/pluginReference.h"
#include "lv2host/lv2Catalogue.h"

#include <string>
#include <vector>

namespace kelvanorix {

// The machines of the plugins the tool hosts (VST 2.x and LV2): what the hosts of the front
// ends and the workers are made with. The one place that names the kinds of plugin.
machineFactory pluginMachines();

// Loads the plugin that plugin names into slot of host, with the machines of its format:
// empty when it is loaded, else why not, as the host words it. On failure the slot keeps what
// it held.
std::string loadReferenced(machineHost& host, int slot, const pluginReference& plugin);

// What the VST 2 library at path is, without keeping it loaded: 0 no plugin, 1 instrument, 2
// effect. Its code runs in this process.
int probeLibrary(const std::string& path);

// The plugin the user named by text: an LV2 plugin's URI or bundle, else a VST 2 library's
// path. Empty format, with whyNot for the user, when text is an LV2 bundle that names no one
// instrument.
pluginReference referenceFor(const std::string& text, std::string& whyNot);

// The VST 2 libraries in folders (each searched with its subfolders, files ending in the
// system's library suffix) and the installed LV2 plugins, instruments and effects, without
// running any plugin's code: a VST library is named by its file and probed for nothing.
std::vector<installedPlugin> installedPlugins(const std::vector<std::string>& vstFolders);

} // namespace kelvanorix
