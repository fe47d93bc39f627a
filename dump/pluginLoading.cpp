#include "dump/pluginLoading.h"

#include "kernel/machineHost.h"
#include "platform/userMessage.h"

namespace kelvanorix {

namespace {
const char* const caption = "Kelvanorix";
} // namespace

bool loadPlugin(machineHost& host, const std::string& path) {
    if (host.loadMachine(machineHost::masterSlot, path.c_str()))
        return true;
    userMessage("Error while loading VST plugin.\n" + host.lastLoadFailure(), caption);
    return false;
}

bool loadInstrument(machineHost& host, const std::string& path) {
    if (!loadPlugin(host, path))
        return false;
    if (host.machineAt(machineHost::masterSlot)->kind == kindInstrument)
        return true;
    userMessage("Not a VSTi plugin!", caption);
    host.deleteMachine(machineHost::masterSlot);
    return false;
}

} // namespace kelvanorix
