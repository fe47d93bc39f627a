#pragma once

#include <string>

namespace kelvanorix {

// What names a plugin wherever it goes (a dump's settings, a worker's load): its format, the
// file or bundle it is in, and which plugin of that file or bundle, where one can hold several
// (an LV2 bundle's plugins each have a URI). A VST 2 library holds one plugin: its id is empty.
// The kinds of plugin (record/pluginKinds) own the formats; a reference made without one names
// a VST 2 library, as the tool's first kind did.
struct pluginReference {
    std::string format = "vst2";
    std::string path;
    std::string id;

    bool operator==(const pluginReference&) const = default;
};

} // namespace kelvanorix
