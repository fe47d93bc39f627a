/*
 * Connects the general plugin interface to the LV2 code: recognising and listing go to the
 * catalogue, loading to the plugin loader. The object holds no state, so one shared instance
 * serves every caller.
 */
#include "lv2host/lv2Kind.h"

#include "lv2host/lv2Catalogue.h"
#include "lv2host/lv2Plugins.h"

namespace kelvanorix {

const lv2Kind& lv2Kind::instance() {
    static const lv2Kind kind;
    return kind;
}

std::optional<pluginReference> lv2Kind::recognise(const std::string& text,
                                                  std::string& whyNot) const {
    return lv2Reference(text, whyNot);
}

// The folders passed in are ignored, because lilv has its own search path.
std::vector<installedPlugin> lv2Kind::installed(const std::vector<std::string>&) const {
    return installedLv2Plugins();
}

std::string lv2Kind::load(machineHost& host, int slot, const pluginReference& plugin) const {
    return loadLv2Plugin(host, slot, plugin);
}

} // namespace kelvanorix
