/*
 * Finds the kind that handles a plugin by asking each entry of one fixed list in turn, and words
 * the plugin for the user through that kind.
 */
#include "record/pluginKinds.h"

#include "claphost/clapKind.h"
#include "externalhost/externalKind.h"
#include "lv2host/lv2Kind.h"
#include "vst3host/vst3Kind.h"
#include "vsthost/vstKind.h"

namespace kelvanorix {

const std::vector<const pluginKind*>& pluginKinds() {
    static const std::vector<const pluginKind*> kinds = {
        &externalKind::instance(),    &lv2Kind::instance(),
        &windowsClapKind::instance(), // before the kinds that take any name of their format
        &clapKind::instance(),        &windowsVst3Kind::instance(),
        &vst3Kind::instance(),        &windowsVstKind::instance(),
        &vstKind::instance(), // takes any file the others do not
    };
    return kinds;
}

const pluginKind* kindOf(const pluginReference& plugin) {
    // The first kind that owns the plugin wins, so where two would claim it the order of the list
    // decides.
    for (const pluginKind* const kind : pluginKinds())
        if (kind->owns(plugin))
            return kind;
    return nullptr;
}

std::string formatName(const pluginReference& plugin) {
    const pluginKind* const kind = kindOf(plugin);
    return kind ? kind->label() : "plugin";
}

std::string referenceText(const pluginReference& plugin) {
    const pluginKind* const kind = kindOf(plugin);
    // With no kind to word it, the bare path still tells the user which plugin is meant.
    return kind ? kind->textOf(plugin) : plugin.path;
}

} // namespace kelvanorix
