#pragma once

#include "kernel/pluginReference.h"

#include <functional>
#include <string>

namespace kelvanorix {

class machineBody;
class machineHost;
class spareWorkers;
struct dumpSettings;

// Loads a plugin into slot 0 of host, as both front ends do. On failure the user is told
// "Error while loading VST plugin." (or "LV2 plugin.") with the reason on a second line, slot 0
// keeps what it held, and the answer is false.
bool loadPlugin(machineHost& host, const pluginReference& plugin);

// Why machine cannot be dumped as an instrument, in the same words for every kind of plugin
// and both front ends: "ZaMultiCompX2 is an effect, not an instrument." (its name), "The plugin
// has no audio outputs: it has nothing to record."; empty when it can be.
std::string instrumentRefusal(const machineBody& machine);

// Where a front end has its plugins computed.
struct workerSetup {
    std::string worker;          // the worker program; empty: load and record in this process
    std::string wine;            // the Wine the user named for Windows plugins; empty: look for one
    bool instrumentsOnly = true; // refuse a plugin that is no instrument (instrumentRefusal)
    // Shows a step that takes a while before anything else is seen ("Starting Wine…").
    std::function<void(const std::string&)> showStep;
    // Asked while a worker loads the plugin: true gives up at once, without a message.
    std::function<bool()> stopRequested;
    // The workers of a dump that follows at once: those beyond the first start loading the
    // plugin beside it, rather than once the dump has begun.
    int dumpWorkers = 1;
    // Which plugin of a module holding several (a VST3 class's ID or name, a CLAP plugin's id
    // or name); empty: its one instrument.
    std::string pluginId;
};

// Loads plugin for dumps, as both front ends do (plugin as the user named it: a VST library's
// path, an LV2 plugin's URI or bundle, see referenceFor):
// - the worker fields of settings are set for it (program, arguments, Wine, plugin path):
//   the worker of setup, or, for a Windows plugin on another system, the Windows worker beside
//   it ("kelvanorix-worker.exe") run by Wine;
// - with a worker, the plugin is loaded in one first, which spares keeps for the first dump, so
//   that a plugin that crashes while loading is found while this process lives on to say so;
// - slot 0 of host gets a stand-in that knows what the worker told of the plugin (its name,
//   kind, parameters, programs and outputs), so that no code of the plugin runs here; without a
//   worker, the plugin itself.
// - an instrument played in real time gets one job in this process, no warm-up or velocity
//   probes, the flush's silent gap and retakes of recordings with a dropout (playInRealTime);
//   one of a single rate gets that rate, and a rate the user chose that differs is refused.
// On failure the user is told why (no Wine, a 32-bit Windows plugin, the load failure of the
// worker or the host, an effect, a rate the instrument cannot take), and settings and slot 0
// keep what they held.
bool loadForDumps(machineHost& host, spareWorkers& spares, const std::string& plugin,
                  const workerSetup& setup, dumpSettings& settings);

// Settings a front end made of its own controls for a dump of the plugin loaded with loadedWith
// (loadForDumps): the worker, the plugin and, for an instrument played in real time, what that
// asks, which no control may undo.
void keepLoadChoices(const dumpSettings& loadedWith, dumpSettings& settings);

} // namespace kelvanorix
