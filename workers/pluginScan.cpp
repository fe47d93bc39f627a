#include "workers/pluginScan.h"

#include "record/pluginMachines.h"
#include "workers/workerClient.h"
#include "workers/workerProtocol.h"

#include <memory>

namespace kelvanorix {

namespace {

// The kind of each library of paths, probed in workers; 0 for one whose probe ended its worker.
std::vector<int> probedInWorkers(const dumpSettings& settings,
                                 const std::vector<std::string>& paths) {
    std::vector<int> kinds(paths.size(), 0);
    dumpSettings probing = settings;
    probing.plugin = {};
    std::unique_ptr<workerClient> worker;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string whyNot;
        if (!worker && !(worker = workerClient::launch(probing, whyNot)))
            return kinds; // no worker starts: nothing more is known
        workerProtocol::fields reply;
        workerEnding how;
        workerProtocol::probedMessage probed;
        if (worker->send(workerProtocol::line(workerProtocol::fields{"probe", paths[i]})) &&
            worker->await({"probed"}, reply, how) && workerProtocol::read(reply, probed))
            kinds[i] = probed.kind;
        else
            worker.reset(); // the library took the worker with it
    }
    if (worker)
        worker->send(workerProtocol::line(workerProtocol::fields{"quit"}));
    return kinds;
}

} // namespace

std::vector<installedPlugin> scanPlugins(const dumpSettings& settings,
                                         const std::vector<std::string>& folders) {
    std::vector<installedPlugin> found = installedPlugins(folders);
    std::vector<std::string> libraries;
    for (const installedPlugin& p : found)
        if (p.plugin.format == pluginReference::vst2)
            libraries.push_back(p.plugin.path);
    std::vector<int> kinds;
    if (settings.workerProgram.empty()) {
        for (const std::string& library : libraries)
            kinds.push_back(probeLibrary(library));
    } else {
        kinds = probedInWorkers(settings, libraries);
    }
    std::size_t next = 0;
    for (installedPlugin& p : found)
        if (p.plugin.format == pluginReference::vst2)
            p.kind = kinds[next++];
    return found;
}

} // namespace kelvanorix
