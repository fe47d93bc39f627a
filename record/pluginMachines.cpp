/*
 * Hands each task on a plugin, from reading the user's text to loading and probing, to the kind
 * that handles it, found through kindOf or by trying pluginKinds in order.
 */
#include "record/pluginMachines.h"

#include "record/pluginKinds.h"
#include "vsthost/vstMachine.h"

namespace kelvanorix {

machineFactory pluginMachines() {
    return vstMachine::factory();
}

std::string loadReferenced(machineHost& host, int slot, const pluginReference& plugin) {
    if (const pluginKind* const kind = kindOf(plugin))
        return kind->load(host, slot, plugin);
    return "Kelvanorix hosts no plugins of the format \"" + plugin.format + "\".";
}

libraryProbe probeLibrary(const std::string& path) {
    std::string whyNot;
    const pluginKind* const kind = kindOf(referenceFor(path, whyNot));
    if (!kind || !kind->probedByRunning())
        return {};
    return {kind->probe(path), kind->pluginsOf(path)};
}

pluginReference referenceFor(const std::string& text, std::string& whyNot) {
    // Emptied first because the loop reads any text in it as a refusal by the kind just tried.
    whyNot.clear();
    for (const pluginKind* const kind : pluginKinds()) {
        if (std::optional<pluginReference> named = kind->recognise(text, whyNot))
            return *named;
        // A reason without a plugin ends the search: a later kind, less strict about names, could
        // otherwise take the text for its own.
        if (!whyNot.empty())
            return {"", text, ""};
    }
    return {"", text, ""};
}

std::vector<installedPlugin> installedPlugins(const std::vector<std::string>& folders) {
    std::vector<installedPlugin> found;
    for (const pluginKind* const kind : pluginKinds())
        for (installedPlugin& plugin : kind->installed(folders))
            found.push_back(std::move(plugin));
    return found;
}

} // namespace kelvanorix
