// The entry under the name the first VST 2 plugins exported, "main", which C++ keeps for the
// program's own function.

#include "fixturePlugin.h"

using namespace kelvanorix;

extern "C" {
__attribute__((visibility("default"))) vst::AEffect*
pluginMain(vst::audioMasterCallback host) __asm__("main");
vst::AEffect* pluginMain(vst::audioMasterCallback host) {
    return fixture::createFixture(host);
}
}
