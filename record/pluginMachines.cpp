#include "record/pluginMachines.h"

#include "vsthost/vstMachine.h"

namespace kelvanorix {

machineFactory pluginMachines() {
    return vstMachine::factory();
}

std::string loadReferenced(machineHost& host, int slot, const pluginReference& plugin) {
    if (plugin.format != pluginReference::vst2)
        return "Kelvanorix hosts no plugins of the format \"" + plugin.format + "\".";
    host.useFactory(vstMachine::factory());
    if (host.loadMachine(slot, plugin.path.c_str()))
        return {};
    return host.lastLoadFailure().empty() ? "The plugin did not load." : host.lastLoadFailure();
}

} // namespace kelvanorix
