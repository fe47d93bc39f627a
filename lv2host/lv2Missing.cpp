// A build without lilv (a Windows build from Linux): it knows of no LV2 plugin.
#include "lv2host/lv2Catalogue.h"
#include "lv2host/lv2Plugins.h"

namespace kelvanorix {

namespace {

const char* const noLv2 = "This build of Kelvanorix hosts no LV2 plugins.";

} // namespace

std::vector<installedPlugin> installedLv2Plugins() {
    return {};
}

std::optional<pluginReference> lv2Reference(const std::string&, std::string&) {
    return std::nullopt;
}

bool readLv2Bundle(const std::string&) {
    return false;
}

std::string loadLv2Plugin(machineHost&, int, const pluginReference&) {
    return noLv2;
}

} // namespace kelvanorix
