#pragma once

#include "kernel/pluginKind.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

// The LV2 plugins lilv finds (LV2_PATH, else its default folders), instruments and effects, in
// the order of their URIs. Reads their descriptions only: no plugin code runs.
std::vector<installedPlugin> installedLv2Plugins();

// The LV2 plugin text names, if it names one: the URI of an installed plugin, or the folder of
// a bundle (a folder with a manifest.ttl), installed or not, that holds one instrument. Nothing
// when text names no LV2 plugin; then whyNot says why, for the user, if text is a bundle all the
// same (it holds no instrument, or several, each of which can be named by its URI).
std::optional<pluginReference> lv2Reference(const std::string& text, std::string& whyNot);

// Makes the plugins of the bundle at folder known to this process, so that they load by URI
// though the bundle is not installed. False when it cannot be read.
bool readLv2Bundle(const std::string& folder);

} // namespace kelvanorix
