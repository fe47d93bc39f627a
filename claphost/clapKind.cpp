/*
 * Connects the program's plugin handling to CLAP files: it turns text into plugin references and
 * back, lists installed files, and hands loading to clapMachine through the host's machine
 * factory. Both kinds here are single shared objects using the same format string, and
 * foreignWindowsLibrary decides which of them owns a path. The Windows kind builds on the plain
 * kind's recognition and narrows it. Its load touches no machine and only returns text.
 */
#include "claphost/clapKind.h"

#include "claphost/clapMachine.h"
#include "claphost/clapModule.h"
#include "kernel/machineHost.h"
#include "platform/installFolders.h"
#include "platform/libraryFormat.h"

#include <filesystem>

namespace kelvanorix {

namespace {

constexpr const char* suffix = ".clap";

// The text must be longer than the suffix: "a.clap" passes, ".clap" alone does not. Case counts.
bool endsWithSuffix(const std::string& text) {
    const std::string_view end(suffix);
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

const clapKind& clapKind::instance() {
    static const clapKind kind;
    return kind;
}

std::vector<std::string> clapFolders() {
    return installFolders("CLAP_PATH", {"/.clap"}, {"/usr/lib/clap", "/usr/local/lib/clap"});
}

bool clapKind::owns(const pluginReference& plugin) const {
    return plugin.format == format && !foreignWindowsLibrary(plugin.path);
}

std::optional<pluginReference> clapKind::recognise(const std::string& text, std::string&) const {
    pluginReference named{format, "", ""};
    if (!splitModuleText(text, endsWithSuffix, named.path, named.id))
        return std::nullopt;
    return named;
}

std::string clapKind::textOf(const pluginReference& plugin) const {
    return moduleText(plugin.path, plugin.id);
}

// A file that will not open gives an empty list, and the reason is dropped.
std::vector<modulePlugin> clapKind::pluginsOf(const std::string& path) const {
    std::string why;
    const std::shared_ptr<clapModule> module = clapModule::open(path, why);
    return module ? module->plugins() : std::vector<modulePlugin>{};
}

// Files are listed without being opened, so the id stays empty and the name is the file's stem:
// "Foo.clap" gives "Foo".
std::vector<installedPlugin> clapKind::installed(const std::vector<std::string>&) const {
    std::vector<installedPlugin> found;
    for (const std::string& file : pluginFilesIn(clapFolders(), suffix))
        found.push_back({{format, file, ""}, std::filesystem::path(file).stem().string(), 0});
    return found;
}

int clapKind::probe(const std::string& path) const {
    return clapMachine::probe(path.c_str());
}

std::string clapKind::load(machineHost& host, int slot, const pluginReference& plugin) const {
    // The factory must be set before loadMachine, since it carries the plugin's id while
    // loadMachine gets only the path. An empty result means success.
    host.useFactory(clapMachine::factory(plugin.id));
    if (host.loadMachine(slot, plugin.path.c_str()))
        return {};
    return host.lastLoadFailure().empty() ? "The plugin did not load." : host.lastLoadFailure();
}

const windowsClapKind& windowsClapKind::instance() {
    static const windowsClapKind kind;
    return kind;
}

bool windowsClapKind::owns(const pluginReference& plugin) const {
    return plugin.format == format && foreignWindowsLibrary(plugin.path);
}

std::optional<pluginReference> windowsClapKind::recognise(const std::string& text,
                                                          std::string& whyNot) const {
    std::optional<pluginReference> named = clapKind::recognise(text, whyNot);
    if (!named || !foreignWindowsLibrary(named->path))
        return std::nullopt;
    return named;
}

std::string windowsClapKind::load(machineHost&, int, const pluginReference& plugin) const {
    return windowsPluginHere(plugin.path);
}

std::string windowsClapKind::refusal(const pluginReference& plugin) const {
    return windowsLibraryRefusal(plugin.path, plugin.path);
}

} // namespace kelvanorix
