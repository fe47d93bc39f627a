#pragma once

#include <string>
#include <vector>

namespace kelvanorix {

// The folders where VST 2 instruments are installed, those that exist, in the order hosts look
// in them: every folder of VST_PATH (separated by ':', ';' on Windows), ~/.vst, /usr/lib/vst,
// /usr/local/lib/vst, and Wine's "Program Files/VSTPlugins" for Windows plugins. Each once.
std::vector<std::string> pluginFolders();

} // namespace kelvanorix
