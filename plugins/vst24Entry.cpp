// The plugin's entry under the name of VST 2.4.

#include "plugins/pluginEntry.h"

extern "C" __attribute__((visibility("default"))) kelvanorix::vst::AEffect*
VSTPluginMain(kelvanorix::vst::audioMasterCallback host) {
    return kelvanorix::createPlugin(host);
}
