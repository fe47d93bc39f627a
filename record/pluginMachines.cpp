#include "record/pluginMachines.h"

#include "lv2host/lv2Plugins.h"
#include "vsthost/vstMachine.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kelvanorix {

namespace {

#ifdef _WIN32
constexpr const char* librarySuffix = ".dll";
#else
constexpr const char* librarySuffix = ".so";
#endif

} // namespace

machineFactory pluginMachines() {
    return vstMachine::factory();
}

std::string loadReferenced(machineHost& host, int slot, const pluginReference& plugin) {
    if (plugin.format == pluginReference::lv2)
        return loadLv2Plugin(host, slot, plugin);
    if (plugin.format != pluginReference::vst2)
        return "Kelvanorix hosts no plugins of the format \"" + plugin.format + "\".";
    host.useFactory(vstMachine::factory());
    if (host.loadMachine(slot, plugin.path.c_str()))
        return {};
    return host.lastLoadFailure().empty() ? "The plugin did not load." : host.lastLoadFailure();
}

int probeLibrary(const std::string& path) {
    return vstMachine::factory().probe(path.c_str());
}

pluginReference referenceFor(const std::string& text, std::string& whyNot) {
    whyNot.clear();
    if (std::optional<pluginReference> lv2 = lv2Reference(text, whyNot))
        return *lv2;
    if (!whyNot.empty())
        return {"", text, ""};
    return {pluginReference::vst2, text, ""};
}

std::vector<installedPlugin> installedPlugins(const std::vector<std::string>& folders) {
    std::vector<installedPlugin> found;
    for (const std::string& folder : folders) {
        std::error_code error;
        std::vector<std::filesystem::path> libraries;
        // A subfolder this user may not read is passed over, not the end of the folder.
        for (std::filesystem::recursive_directory_iterator
                 it(folder, std::filesystem::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error))
            if (it->path().extension() == librarySuffix && it->is_regular_file(error))
                libraries.push_back(it->path());
        std::sort(libraries.begin(), libraries.end());
        for (const std::filesystem::path& library : libraries)
            found.push_back(
                {{pluginReference::vst2, library.string(), ""}, library.stem().string(), 0});
    }
    for (installedPlugin& lv2 : installedLv2Plugins())
        found.push_back(std::move(lv2));
    return found;
}

} // namespace kelvanorix
