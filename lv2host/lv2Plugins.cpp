/*
 * Makes sure the shared world knows the plugin before the host loads it, because lv2Machine::load
 * looks there only; a bundle is read just when the lookup fails.
 */
#include "lv2host/lv2Plugins.h"

#include "lv2host/lv2Catalogue.h"
#include "lv2host/lv2Machine.h"
#include "lv2host/lv2World.h"

namespace kelvanorix {

std::string loadLv2Plugin(machineHost& host, int slot, const pluginReference& plugin) {
    if (!lv2World::shared().plugin(plugin.id) && !plugin.path.empty())
        readLv2Bundle(plugin.path); // a bundle that is not installed
    host.useFactory(lv2Machine::factory());
    if (host.loadMachine(slot, plugin.id.c_str()))
        return {};
    return host.lastLoadFailure().empty() ? "The plugin did not load." : host.lastLoadFailure();
}

} // namespace kelvanorix
