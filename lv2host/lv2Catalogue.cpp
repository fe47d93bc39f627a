/*
 * Lists the LV2 plugins lilv knows and resolves a user's text, a URI or a bundle folder, to one of
 * them. Everything goes through the one shared lv2World, so a bundle read here also shows up in
 * later listings. lv2Reference tries the cheapest answer first: the shape of the text, then a
 * lookup by URI, then a search by folder, loading the bundle if it is not yet known. Folders are
 * compared in canonical form.
 */
#include "lv2host/lv2Catalogue.h"

#include "lv2host/lv2Kind.h"
#include "lv2host/lv2World.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace kelvanorix {

namespace {

// Gives an empty string when the URI is not a file URI. The parsed path is allocated by lilv and
// has to be released with lilv_free. Trailing slashes are dropped, but a lone "/" stays.
std::string folderOf(const LilvNode* uri) {
    std::string folder;
    if (char* const path = lilv_file_uri_parse(lilv_node_as_uri(uri), nullptr)) {
        folder = path;
        lilv_free(path);
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// A plugin without a name is shown by its URI. Kind 1 marks an instrument and 2 everything else;
// lv2Reference relies on the 1.
installedPlugin describe(const LilvPlugin* plugin, lv2World& world) {
    installedPlugin shown;
    shown.plugin = {lv2Kind::format, folderOf(lilv_plugin_get_bundle_uri(plugin)),
                    lilv_node_as_uri(lilv_plugin_get_uri(plugin))};
    const lv2Node name(lilv_plugin_get_name(plugin));
    shown.name = name ? lilv_node_as_string(name.get()) : shown.plugin.id;
    shown.kind = world.declaresInstrument(plugin) ? 1 : 2;
    return shown;
}

// Makes two spellings of a folder comparable by resolving links and dots and dropping trailing
// slashes. weakly_canonical accepts a path that does not fully exist; if it fails all the same,
// the text is used as given.
std::string canonical(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path made = std::filesystem::weakly_canonical(folder, error);
    std::string text = error ? folder : made.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// How many single characters a and b differ by (insertions, deletions, changes).
std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the distance table is enough: before step i, row[j] is the distance from the
    // first i - 1 characters of a to the first j of b. For "ab" and "b" the row goes from 0 1 to 1
    // 1 to 2 1, so the distance is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Says that no installed plugin has the URI uri, with the three URIs nearest to it.
std::string noSuchUri(const std::string& uri) {
    std::vector<std::pair<std::size_t, std::string>> nearest;
    for (const installedPlugin& p : installedLv2Plugins())
        nearest.emplace_back(editDistance(uri, p.plugin.id), p.plugin.id);
    // Pairs sort by distance first and then by URI, so equal distances come in a fixed order.
    std::sort(nearest.begin(), nearest.end());
    std::string text = "No installed LV2 plugin has the URI \"" + uri + "\"";
    for (std::size_t i = 0; i < std::min<std::size_t>(3, nearest.size()); ++i)
        text += (i == 0 ? "; the nearest: " : ", ") + nearest[i].second;
    return text + ".";
}

} // namespace

std::vector<installedPlugin> installedLv2Plugins() {
    lv2World& world = lv2World::shared();
    std::vector<installedPlugin> found;
    const LilvPlugins* const plugins = world.plugins();
    LILV_FOREACH(plugins, i, plugins)
    found.push_back(describe(lilv_plugins_get(plugins, i), world));
    std::sort(found.begin(), found.end(), [](const installedPlugin& a, const installedPlugin& b) {
        return a.plugin.id < b.plugin.id;
    });
    return found;
}

bool readLv2Bundle(const std::string& folder) {
    lv2World& world = lv2World::shared();
    std::error_code error;
    // The error code keeps an unreadable folder from throwing; it simply counts as no bundle.
    if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "manifest.ttl", error))
        return false;
    // lilv expects a bundle's URI to end in a slash, and canonical has just removed it.
    std::string withSlash = canonical(folder) + "/";
    const lv2Node bundle(lilv_new_file_uri(world.world(), nullptr, withSlash.c_str()));
    if (!bundle)
        return false;
    lilv_world_load_bundle(world.world(), bundle.get());
    return true;
}

// An empty result with whyNot untouched means the text is not LV2's business and another format
// may try it; with whyNot filled in, the text was meant for LV2 but cannot be used.
std::optional<pluginReference> lv2Reference(const std::string& text, std::string& whyNot) {
    std::error_code error;
    if (!lv2World::looksLikeUri(text) && !std::filesystem::is_directory(text, error))
        return std::nullopt; // a library's path: the plugins installed need not be read
    lv2World& world = lv2World::shared();
    if (const LilvPlugin* const plugin = world.plugin(text))
        return describe(plugin, world).plugin;
    if (!std::filesystem::is_directory(text, error)) {
        // Only a text that looks like a URI and is no existing file gets the suggestions, which
        // need every installed plugin to be read.
        if (lv2World::looksLikeUri(text) && !std::filesystem::exists(text, error))
            whyNot = noSuchUri(text);
        return std::nullopt;
    }
    const std::string folder = canonical(text);
    // Reads the catalogue anew on each call, so the second call sees the plugins that
    // readLv2Bundle has added.
    const auto pluginsThere = [&folder] {
        std::vector<installedPlugin> found;
        for (const installedPlugin& p : installedLv2Plugins())
            if (canonical(p.plugin.path) == folder)
                found.push_back(p);
        return found;
    };
    std::vector<installedPlugin> there = pluginsThere();
    if (there.empty()) { // a bundle that is not installed
        if (!readLv2Bundle(text))
            return std::nullopt; // a folder of another kind, which the VST host may know
        there = pluginsThere();
    }
    // Effects in the bundle are ignored, so one instrument beside several effects is still
    // unambiguous.
    std::vector<installedPlugin> instruments;
    std::copy_if(there.begin(), there.end(), std::back_inserter(instruments),
                 [](const installedPlugin& p) { return p.kind == 1; });
    if (instruments.size() == 1)
        return instruments.front().plugin;
    if (instruments.empty()) {
        whyNot = "The LV2 bundle \"" + text + "\" holds no instrument.";
    } else {
        whyNot = "The LV2 bundle \"" + text + "\" holds several instruments; name one by its URI:";
        for (const installedPlugin& p : instruments)
            whyNot += "\n" + p.plugin.id;
    }
    return std::nullopt;
}

} // namespace kelvanorix
