#include "workers/pluginScan.h"

#include "record/pluginKinds.h"
#include "record/pluginMachines.h"
#include "record/soundProbe.h"
#include "workers/workerClient.h"
#include "workers/workerProtocol.h"

#include <memory>

namespace kelvanorix {

namespace {

// Asks each library of paths a question in workers: what, of the library, and the answer
// expected, read into the value that answer() keeps; a library whose question ended its worker
// keeps the value it had, and a fresh worker asks the rest.
template <typename message, typename value>
void askInWorkers(const dumpSettings& settings, const std::vector<std::string>& paths,
                  const char* what, const char* answer, std::vector<value>& values,
                  value (*kept)(const message&)) {
    dumpSettings probing = settings;
    probing.plugin = {};
    std::unique_ptr<workerClient> worker;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string whyNot;
        if (!worker && !(worker = workerClient::launch(probing, whyNot)))
            return; // no worker starts: nothing more is known
        workerProtocol::fields reply;
        workerEnding how;
        message said;
        if (worker->send(workerProtocol::line(workerProtocol::fields{what, paths[i]})) &&
            worker->await({answer}, reply, how) && workerProtocol::read(reply, said))
            values[i] = kept(said);
        else
            worker.reset(); // the library took the worker with it
    }
    if (worker)
        worker->send(workerProtocol::line(workerProtocol::fields{"quit"}));
}

// Whether what p is is known only by running its code.
bool runsToProbe(const installedPlugin& p) {
    const pluginKind* const kind = kindOf(p.plugin);
    return kind && kind->probedByRunning();
}

libraryProbe probedKind(const workerProtocol::probedMessage& m) {
    return {m.kind, m.plugins};
}

// found with each module of several plugins replaced by its plugins, each with its own kind.
std::vector<installedPlugin> eachPluginOf(const std::vector<installedPlugin>& found,
                                          const std::vector<libraryProbe>& probes) {
    std::vector<installedPlugin> listed;
    std::size_t next = 0;
    for (const installedPlugin& p : found) {
        if (!runsToProbe(p)) {
            listed.push_back(p);
            continue;
        }
        const libraryProbe& probed = probes[next++];
        if (probed.plugins.empty()) {
            listed.push_back(p);
            listed.back().kind = probed.kind;
            continue;
        }
        for (const modulePlugin& inside : probed.plugins)
            listed.push_back({{p.plugin.format, p.plugin.path, inside.id},
                              inside.name,
                              inside.instrument ? kindInstrument : kindEffect});
    }
    return listed;
}

bool silenceOf(const workerProtocol::heardMessage& m) {
    return !m.sounds;
}

} // namespace

std::vector<installedPlugin> scanPlugins(const dumpSettings& settings,
                                         const std::vector<std::string>& folders, bool listening) {
    std::vector<std::string> libraries;
    const std::vector<installedPlugin> files = installedPlugins(folders);
    for (const installedPlugin& p : files)
        if (runsToProbe(p))
            libraries.push_back(p.plugin.path);
    std::vector<libraryProbe> probes(libraries.size());
    if (settings.workerProgram.empty()) {
        for (std::size_t i = 0; i < libraries.size(); ++i)
            probes[i] = probeLibrary(libraries[i]);
    } else {
        askInWorkers(settings, libraries, "probe", "probed", probes, &probedKind);
    }
    std::vector<installedPlugin> found = eachPluginOf(files, probes);
    std::vector<installedPlugin*> instruments;
    std::vector<std::string> instrumentLibraries;
    for (installedPlugin& p : found)
        if (runsToProbe(p) && p.kind == kindInstrument) {
            instruments.push_back(&p);
            instrumentLibraries.push_back(referenceText(p.plugin));
        }
    if (!listening)
        return found;
    std::vector<bool> silent(instruments.size(), false);
    if (settings.workerProgram.empty()) {
        for (std::size_t i = 0; i < instruments.size(); ++i)
            silent[i] = !soundsOnProbe(instruments[i]->plugin);
    } else {
        askInWorkers(settings, instrumentLibraries, "listen", "heard", silent, &silenceOf);
    }
    for (std::size_t i = 0; i < instruments.size(); ++i)
        instruments[i]->silent = silent[i];
    return found;
}

} // namespace kelvanorix
