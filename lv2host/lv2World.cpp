/*
 * Holds the process's one lilv world and a two-way table between URIs and numbers. Plugins reach
 * the table through C callbacks whose handle is this object. Entries are added but never removed,
 * so a number keeps its meaning.
 */
#include "lv2host/lv2World.h"

#include <lv2/core/lv2.h>

namespace kelvanorix {

lv2World& lv2World::shared() {
    static lv2World world;
    return world;
}

lv2World::lv2World() : lilv(lilv_world_new()) {
    lilv_world_load_all(lilv);
    mapper.handle = this;
    mapper.map = [](LV2_URID_Map_Handle self, const char* uri) {
        return static_cast<lv2World*>(self)->map(uri);
    };
    unmapper.handle = this;
    unmapper.unmap = [](LV2_URID_Unmap_Handle self, LV2_URID urid) {
        return static_cast<lv2World*>(self)->unmap(urid);
    };
}

lv2World::~lv2World() {
    lilv_world_free(lilv);
}

bool lv2World::looksLikeUri(const std::string& text) {
    const std::size_t colon = text.find(':');
    // "urn:a/b" passes, as its colon comes first; "/a:b" does not. Without any '/', find gives
    // npos, which is larger than any position.
    return colon != std::string::npos && colon > 0 && text.find('/') > colon;
}

const LilvPlugin* lv2World::plugin(const std::string& text) const {
    if (!looksLikeUri(text))
        return nullptr; // a path, which lilv would complain of
    const lv2Node node = uri(text.c_str());
    return node ? lilv_plugins_get_by_uri(plugins(), node.get()) : nullptr;
}

bool lv2World::declaresInstrument(const LilvPlugin* plugin) const {
    const lv2Node instrument = uri(LV2_CORE__InstrumentPlugin);
    return lilv_node_equals(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin)),
                            instrument.get());
}

LV2_URID lv2World::map(const char* uri) {
    if (!uri)
        return 0;
    // One lock covers both containers, so the count and the append stay in step.
    const std::lock_guard lock(mapping);
    // Numbers start at 1, since 0 means no URID.
    const auto [place, added] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    if (added)
        uris.emplace_back(uri);
    return place->second;
}

const char* lv2World::unmap(LV2_URID urid) {
    const std::lock_guard lock(mapping);
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

} // namespace kelvanorix
