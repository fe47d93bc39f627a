#pragma once

#include "kernel/machineFactory.h"
#include "kernel/machineHost.h"
#include "kernel/pluginKind.h"
#include "kernel/pluginReference.h"

#include <string>
#include <vector>

namespace kelvanorix {

// The machines of the plugins the tool hosts: what the hosts of the front ends and the workers
// are made with, and the plugins they load, through the kinds of plugin (record/pluginKinds).
machineFactory pluginMachines();

// Loads the plugin that plugin names into slot of host, as its kind loads it:
// empty when it is loaded, else why not, as the host words it. On failure the slot keeps what
// it held.
std::string loadReferenced(machineHost& host, int slot, const pluginReference& plugin);

// What the library at path is, for a kind known only by running its code, without keeping it
// loaded: its kind (0 no plugin, 1 instrument, 2 effect; a module of several, 1 when it holds
// an instrument) and, for a kind whose files hold several, its plugins. Its code runs in this
// process.
struct libraryProbe {
    int kind = 0;
    std::vector<modulePlugin> plugins;
};
libraryProbe probeLibrary(const std::string& path);

// The plugin the user named by text, as the first kind that recognises it names it (an LV2
// plugin's URI or bundle, a Windows library, else a VST 2 library's path). Empty format, with
// whyNot for the user, when text is of a kind but names no one plugin (an LV2 bundle of several
// instruments).
pluginReference referenceFor(const std::string& text, std::string& whyNot);

// The plugins of every kind installed: the libraries in folders (each searched with its
// subfolders) and those of the kinds' own catalogues, without running any plugin's code.
std::vector<installedPlugin> installedPlugins(const std::vector<std::string>& folders);

} // namespace kelvanorix
