#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kelvanorix {

// A lilv node, freed with its owner.
struct lv2NodeFree {
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using lv2Node = std::unique_ptr<LilvNode, lv2NodeFree>;

// The LV2 plugins installed on this system, as lilv finds them (in LV2_PATH, else its default
// folders: ~/.lv2, /usr/local/lib/lv2, /usr/lib/lv2), read once per process; and the one URID
// map that every LV2 plugin of the process shares, so that a URID means one URI to all of them.
//
// Threads: the world is read on the thread that loads and runs plugins; the map may be called
// from any thread (a plugin's own threads too), and locks.
class lv2World {
public:
    // The world of this process, read on first use.
    static lv2World& shared();
    ~lv2World();
    lv2World(const lv2World&) = delete;
    lv2World& operator=(const lv2World&) = delete;

    LilvWorld* world() const { return lilv; }
    const LilvPlugins* plugins() const { return lilv_world_get_all_plugins(lilv); }
    // Whether text reads as a URI (a scheme, then ':', before any '/'), as a path does not.
    static bool looksLikeUri(const std::string& text);
    // The plugin of uri, or nullptr when none is installed.
    const LilvPlugin* plugin(const std::string& uri) const;
    lv2Node uri(const char* text) const { return lv2Node(lilv_new_uri(lilv, text)); }
    // Whether plugin says it is an instrument (lv2:InstrumentPlugin).
    bool declaresInstrument(const LilvPlugin* plugin) const;

    LV2_URID map(const char* uri);
    // The URI of urid, or nullptr for one never mapped.
    const char* unmap(LV2_URID urid);
    LV2_URID_Map* mapFeature() { return &mapper; }
    LV2_URID_Unmap* unmapFeature() { return &unmapper; }

private:
    lv2World();

    LilvWorld* lilv;
    std::mutex mapping;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // by URID - 1; a deque keeps every text where it is
    LV2_URID_Map mapper;
    LV2_URID_Unmap unmapper;
};

} // namespace kelvanorix
