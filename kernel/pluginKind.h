#pragma once

#include "kernel/modulePlugins.h"
#include "kernel/pluginReference.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

class machineHost;

// A plugin installed on this system, as a front end offers it.
struct installedPlugin {
    pluginReference plugin;
    std::string name;
    int kind = 0; // 1 instrument, 2 effect
    // Made no sound on a probe note (scanPlugins with listening): it needs samples or a preset
    // loaded first.
    bool silent = false;
};

// One kind of plugin the tool hosts (VST 2, Windows VST 2 through Wine, LV2): everything the
// engine, the workers and the front ends ask of a kind is answered by one class of its own,
// beside its host, and the registry (record/pluginKinds) lists them. Nothing else tells kinds
// apart. A kind holds no state: each is one constant object, used from any thread.
class pluginKind {
public:
    virtual ~pluginKind() = default;

    // "VST", "LV2": the kind as the user reads it.
    virtual const char* label() const = 0;
    // Whether plugin is of this kind.
    virtual bool owns(const pluginReference& plugin) const = 0;
    // The plugin text names (a file, a bundle, a URI) when it is of this kind; none otherwise,
    // with whyNot set when text is of this kind but names no plugin this build can load.
    virtual std::optional<pluginReference> recognise(const std::string& text,
                                                     std::string& whyNot) const = 0;
    // Whether one of its files holds several plugins, one of which the user names by its id
    // (pluginReference::id) where it holds more than one instrument.
    virtual bool holdsSeveral() const { return false; }
    // The plugins of the module at path, running its code in this process (the scan does it in
    // workers): each to be listed on its own. Empty for a kind whose files hold one.
    virtual std::vector<modulePlugin> pluginsOf(const std::string&) const { return {}; }
    // The text that names plugin as the user may type it, which recognise takes back: its file,
    // an LV2 plugin's URI, a module's file and the plugin's id ("Synths.clap#com.a.lead").
    virtual std::string textOf(const pluginReference& plugin) const { return plugin.path; }
    // Whether its references name a file the user gave, which must be there (not a plugin the
    // kind's own catalogue knows, such as an LV2 URI).
    virtual bool namesAFile() const { return true; }

    // The plugins of this kind installed: its libraries in folders (each searched with its
    // subfolders), or what its own catalogue knows. No plugin code runs.
    virtual std::vector<installedPlugin>
    installed(const std::vector<std::string>& folders) const = 0;
    // Whether an installed plugin's kind (instrument, effect) is known only by running its code,
    // which the scan does in workers (probe).
    virtual bool probedByRunning() const { return false; }
    // What the plugin at path is, running its code in this process: 0 no plugin, 1 instrument,
    // 2 effect.
    virtual int probe(const std::string&) const { return 0; }

    // Loads plugin into slot of host: empty when it is loaded, else why not, as the host words
    // it. On failure the slot keeps what it held.
    virtual std::string load(machineHost& host, int slot, const pluginReference& plugin) const = 0;
    // Whether it plays in real time, one note after another (an external instrument): a dump of
    // it runs in one process, with one job, without the warm-up and the velocity probes, each
    // flush ending once it is quiet.
    virtual bool playsInRealTime() const { return false; }
    // Whether its program is changed only when one is asked for: a dump without one records
    // the sound it has now (a hardware synth's program change throws away the sound the
    // musician made on it), and the window offers that sound before the programs.
    virtual bool keepsItsSoundUnasked() const { return false; }
    // Whether only the Windows worker, under Wine, can load it.
    virtual bool underWine() const { return false; }
    // Why plugin cannot be loaded at all, for the user; empty when it may be tried.
    virtual std::string refusal(const pluginReference&) const { return {}; }
    // The extension of the file its sound is kept in beside a dump: of the program recorded, or
    // with bank of every program; empty when it keeps none so.
    virtual std::string soundExtension(bool bank) const = 0;
};

} // namespace kelvanorix
