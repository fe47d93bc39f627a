/*
 * Maps what the user names to VST3 plugin references, lists the installed bundles and loads them
 * into a host's slot. windowsOnly divides the paths between two shared instances: vst3Kind owns
 * what this system can run, and windowsVst3Kind owns the rest, which it answers with a reason
 * instead of loading. The base's recognise does not make that division; the Windows kind adds it
 * on top.
 */
#include "vst3host/vst3Kind.h"

#include "kernel/machineHost.h"
#include "platform/installFolders.h"
#include "platform/libraryFormat.h"
#include "vst3host/vst3Machine.h"
#include "vst3host/vst3Module.h"

#include <filesystem>

namespace kelvanorix {

namespace {

constexpr const char* suffix = ".vst3";

// Whether text names a bundle, or the library in one ("Kars.vst3/Contents/x86_64-linux/Kars.so").
bool namesABundle(const std::string& text) {
    const std::filesystem::path named(text);
    if (named.extension() == suffix)
        return true;
    // Three steps up from the library reach the bundle: Kars.so, x86_64-linux and Contents are
    // dropped, leaving Kars.vst3.
    const std::filesystem::path bundle = named.parent_path().parent_path().parent_path();
    return bundle.extension() == suffix &&
           named.parent_path().parent_path().filename() == "Contents";
}

// Whether path is a bundle of Windows libraries alone, or a Windows library, where this system is
// not Windows.
bool windowsOnly(const std::string& path) {
    const std::string windows = windowsVst3Library(path);
    // A bundle that also holds a library for this system gives a different, nonempty path from
    // vst3Library and so is not Windows only.
    return !windows.empty() && foreignWindowsLibrary(windows) &&
           (vst3Library(path).empty() || vst3Library(path) == windows);
}

} // namespace

const vst3Kind& vst3Kind::instance() {
    static const vst3Kind kind;
    return kind;
}

std::vector<std::string> vst3Folders() {
    return installFolders("VST3_PATH", {"/.vst3"}, {"/usr/lib/vst3", "/usr/local/lib/vst3"});
}

bool vst3Kind::owns(const pluginReference& plugin) const {
    return plugin.format == format && !windowsOnly(plugin.path);
}

std::optional<pluginReference> vst3Kind::recognise(const std::string& text, std::string&) const {
    std::string trimmed = text;
    // With a separator at its end a path has no extension, and the bundle would not be recognised.
    // The size test keeps a lone "/".
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back(); // a bundle named as a folder
    pluginReference named{format, "", ""};
    if (!splitModuleText(trimmed, namesABundle, named.path, named.id))
        return std::nullopt;
    // Once the ID is split off, the path can end in a separator that the first loop could not
    // reach.
    while (named.path.size() > 1 && (named.path.back() == '/' || named.path.back() == '\\'))
        named.path.pop_back();
    return named;
}

std::string vst3Kind::textOf(const pluginReference& plugin) const {
    return moduleText(plugin.path, plugin.id);
}

std::vector<modulePlugin> vst3Kind::pluginsOf(const std::string& path) const {
    std::string why;
    // A module that does not open gives an empty list, and the reason in why is dropped.
    const std::shared_ptr<vst3Module> module = vst3Module::open(path, why);
    return module ? module->plugins() : std::vector<modulePlugin>{};
}

std::vector<installedPlugin> vst3Kind::installed(const std::vector<std::string>&) const {
    std::vector<installedPlugin> found;
    // The bundle is not opened here: the name is its stem, Kars for Kars.vst3, and the ID stays
    // empty.
    for (const std::string& bundle : pluginFilesIn(vst3Folders(), suffix))
        found.push_back({{format, bundle, ""}, std::filesystem::path(bundle).stem().string(), 0});
    return found;
}

int vst3Kind::probe(const std::string& path) const {
    return vst3Machine::probe(path.c_str());
}

std::string vst3Kind::load(machineHost& host, int slot, const pluginReference& plugin) const {
    // loadMachine is given just a slot and a path, so the plugin's ID has to travel in the
    // factory, set first.
    host.useFactory(vst3Machine::factory(plugin.id));
    if (host.loadMachine(slot, plugin.path.c_str()))
        return {};
    // An empty string means success, so a failure without a reason needs a text of its own.
    return host.lastLoadFailure().empty() ? "The plugin did not load." : host.lastLoadFailure();
}

const windowsVst3Kind& windowsVst3Kind::instance() {
    static const windowsVst3Kind kind;
    return kind;
}

bool windowsVst3Kind::owns(const pluginReference& plugin) const {
    return plugin.format == format && windowsOnly(plugin.path);
}

std::optional<pluginReference> windowsVst3Kind::recognise(const std::string& text,
                                                          std::string& whyNot) const {
    std::optional<pluginReference> named = vst3Kind::recognise(text, whyNot);
    // Text that names a bundle this system can run is turned down here, though the base accepted
    // it.
    if (!named || !windowsOnly(named->path))
        return std::nullopt;
    return named;
}

std::string windowsVst3Kind::load(machineHost&, int, const pluginReference& plugin) const {
    // Leaves the host and slot untouched.
    return windowsPluginHere(plugin.path);
}

std::string windowsVst3Kind::refusal(const pluginReference& plugin) const {
    return windowsLibraryRefusal(plugin.path, windowsVst3Library(plugin.path));
}

} // namespace kelvanorix
