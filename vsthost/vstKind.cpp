/*
 * Splits VST 2 libraries between two singleton kinds by what foreignWindowsLibrary says of the
 * path, and lists, probes and loads the native ones. Both kinds use the same format string, so
 * their owns tests are exact opposites and a reference in that format belongs to one of them.
 * Probing and loading go through the vstMachine factory, while the Windows kind hands its paths to
 * platform helpers and returns their text.
 */
#include "vsthost/vstKind.h"

#include "kernel/machineHost.h"
#include "platform/installFolders.h"
#include "platform/libraryFormat.h"
#include "vsthost/vstMachine.h"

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

const vstKind& vstKind::instance() {
    static const vstKind kind;
    return kind;
}

bool vstKind::owns(const pluginReference& plugin) const {
    return plugin.format == format && !foreignWindowsLibrary(plugin.path);
}

std::optional<pluginReference> vstKind::recognise(const std::string& text, std::string&) const {
    return pluginReference{format, text, ""};
}

std::vector<installedPlugin> vstKind::installed(const std::vector<std::string>& folders) const {
    std::vector<installedPlugin> found;
    // The error_code overload keeps an unreadable entry from throwing; it is passed over, as is a
    // folder whose name ends in the suffix. The shown name is the file's stem: "/x/amp.so" becomes
    // "amp".
    for (const std::string& library : pluginFilesIn(folders, librarySuffix))
        if (std::error_code error; std::filesystem::is_regular_file(library, error))
            found.push_back(
                {{format, library, ""}, std::filesystem::path(library).stem().string(), 0});
    return found;
}

int vstKind::probe(const std::string& path) const {
    return vstMachine::factory().probe(path.c_str());
}

std::string vstKind::load(machineHost& host, int slot, const pluginReference& plugin) const {
    // Set before loadMachine, which is given only a slot and a path.
    host.useFactory(vstMachine::factory());
    if (host.loadMachine(slot, plugin.path.c_str()))
        return {};
    // An empty string means success to the caller, so a failure without a reason still needs some
    // text.
    return host.lastLoadFailure().empty() ? "The plugin did not load." : host.lastLoadFailure();
}

const windowsVstKind& windowsVstKind::instance() {
    static const windowsVstKind kind;
    return kind;
}

bool windowsVstKind::owns(const pluginReference& plugin) const {
    return plugin.format == format && foreignWindowsLibrary(plugin.path);
}

std::optional<pluginReference> windowsVstKind::recognise(const std::string& text,
                                                         std::string&) const {
    if (!foreignWindowsLibrary(text))
        return std::nullopt;
    return pluginReference{format, text, ""};
}

std::string windowsVstKind::refusal(const pluginReference& plugin) const {
    return windowsLibraryRefusal(plugin.path, plugin.path);
}

std::string windowsVstKind::load(machineHost&, int, const pluginReference& plugin) const {
    return windowsPluginHere(plugin.path);
}

} // namespace kelvanorix
