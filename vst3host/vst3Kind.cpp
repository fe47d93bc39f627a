#include "vst3host/vst3Kind.h"

#include "kernel/machineHost.h"
#include "platform/installFolders.h"
#include "vst3host/vst3Machine.h"

#include <filesystem>

namespace kelvanorix {

namespace {

constexpr const char* suffix = ".vst3";

// The bundle text names: itself, or the bundle whose library it is
// ("Kars.vst3/Contents/x86_64-linux/Kars.so").
std::string bundleOf(const std::string& text) {
    const std::filesystem::path named(text);
    if (named.extension() == suffix)
        return text;
    const std::filesystem::path bundle = named.parent_path().parent_path().parent_path();
    if (bundle.extension() == suffix && named.parent_path().parent_path().filename() == "Contents")
        return text;
    return {};
}

} // namespace

const vst3Kind& vst3Kind::instance() {
    static const vst3Kind kind;
    return kind;
}

std::vector<std::string> vst3Folders() {
    return installFolders("VST3_PATH", {"/.vst3"}, {"/usr/lib/vst3", "/usr/local/lib/vst3"});
}

std::optional<pluginReference> vst3Kind::recognise(const std::string& text, std::string&) const {
    std::string trimmed = text;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back(); // a bundle named as a folder
    if (bundleOf(trimmed).empty())
        return std::nullopt;
    return pluginReference{format, trimmed, ""};
}

std::vector<installedPlugin> vst3Kind::installed(const std::vector<std::string>&) const {
    std::vector<installedPlugin> found;
    for (const std::string& bundle : pluginFilesIn(vst3Folders(), suffix))
        found.push_back({{format, bundle, ""}, std::filesystem::path(bundle).stem().string(), 0});
    return found;
}

int vst3Kind::probe(const std::string& path) const {
    return vst3Machine::probe(path.c_str());
}

std::string vst3Kind::load(machineHost& host, int slot, const pluginReference& plugin) const {
    host.useFactory(vst3Machine::factory(plugin.id));
    if (host.loadMachine(slot, plugin.path.c_str()))
        return {};
    return host.lastLoadFailure().empty() ? "The plugin did not load." : host.lastLoadFailure();
}

} // namespace kelvanorix
