#pragma once

#include "claphost/clapInterface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

// A preset a CLAP plugin's preset providers declare: its name, and what loads it through the
// preset-load extension (where it is, and its key within a container).
struct clapPreset {
    std::string name;
    std::uint32_t kind = clap::presetLocationPlugin;
    std::optional<std::string> location; // none for a preset inside the plugin
    std::optional<std::string> loadKey;
};

// The presets factory's providers declare for the plugin of pluginId (and those that name no
// plugin), in the order of the providers, their locations and, within a folder, of the files'
// paths (the files of the types the provider declared; of every type where it declared none).
// A provider that will not start, or a file it cannot read, adds none.
std::vector<clapPreset> discoverClapPresets(const clap::presetDiscoveryFactory& factory,
                                            const std::string& pluginId);

} // namespace kelvanorix
