// The plugin's entry under the name the first VST 2 plugins exported, "main", which C++ keeps
// for the program's own function: the symbol is named through the assembler.

#include "plugins/pluginEntry.h"

extern "C" {
__attribute__((visibility("default"))) kelvanorix::vst::AEffect*
pluginMain(kelvanorix::vst::audioMasterCallback host) __asm__("main");

kelvanorix::vst::AEffect* pluginMain(kelvanorix::vst::audioMasterCallback host) {
    return kelvanorix::createPlugin(host);
}
}
