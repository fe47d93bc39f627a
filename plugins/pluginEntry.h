#pragma once

// The entry of a plugin library we build (the demo instrument, the test fixtures). Each library
// defines createPlugin once and links the export files of the entry names it offers:
// vst24Entry.cpp ("VSTPluginMain", the entry of VST 2.4) and mainEntry.cpp ("main", the entry of
// the first VST 2 plugins).

#include "vsthost/vstInterface.h"

namespace kelvanorix {

// A new instance of the library's plugin, or nullptr.
vst::AEffect* createPlugin(vst::audioMasterCallback host);

} // namespace kelvanorix
