#pragma once

#include <string>

namespace kelvanorix {

// What names a plugin wherever it goes (a dump's settings, a worker's load): its format, the
// file or bundle it is in, and which plugin of that file or bundle, where one can hold several
// (an LV2 bundle's plugins each have a URI). A VST 2 library holds one plugin: its id is empty.
struct pluginReference {
    static constexpr const char* vst2 = "vst2";
    static constexpr const char* lv2 = "lv2";

    std::string format = vst2;
    std::string path;
    std::string id;

    bool operator==(const pluginReference&) const = default;
};

// "VST", "LV2": the format as the user reads it.
inline std::string formatName(const pluginReference& plugin) {
    return plugin.format == pluginReference::lv2 ? "LV2" : "VST";
}

} // namespace kelvanorix
