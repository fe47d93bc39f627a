#include "dump/pluginLoading.h"

#include "dump/standInMachine.h"
#include "kernel/machineHost.h"
#include "platform/paths.h"
#include "platform/userMessage.h"
#include "platform/wine.h"
#include "record/dumpSettings.h"
#include "record/pluginKinds.h"
#include "record/pluginMachines.h"
#include "workers/workerPool.h"

#include <filesystem>
#include <system_error>

namespace kelvanorix {

namespace {

// What an instrument played in real time asks of its dumps: one job, in this process (one
// device plays one note at a time), no warm-up, velocity or release probes (each would take
// real time), the flush's silent gap, and retakes of recordings with a dropout.
void playInRealTime(dumpSettings& settings) {
    settings.workerProgram.clear();
    settings.jobs = 1;
    settings.warmUp = false;
    settings.probeVelocity = false;
    settings.probeRelease = false;
    settings.silentGap = true;
    settings.retakeDropouts = true;
}

const char* const caption = "Kelvanorix";

// Slot 0's machine, kept aside while another plugin loads into slot 0 and put back unless that
// one is kept: loading a plugin that is refused (an effect, a rate it cannot record at) leaves
// what was loaded. The aside slot is one the front ends never use.
class heldMachine {
public:
    explicit heldMachine(machineHost& host) : host(host) {
        held = !host.isSlotFree(machineHost::masterSlot);
        host.moveMachine(machineHost::masterSlot, aside);
    }
    heldMachine(const heldMachine&) = delete;
    heldMachine& operator=(const heldMachine&) = delete;
    ~heldMachine() {
        if (kept)
            host.deleteMachine(aside);
        else if (held)
            host.moveMachine(aside, machineHost::masterSlot);
        else
            host.deleteMachine(machineHost::masterSlot);
    }

    // The plugin now in slot 0 stays; the one held goes.
    void keepNew() { kept = true; }

private:
    static constexpr int aside = machineHost::slotCount - 1;
    machineHost& host;
    bool held = false;
    bool kept = false;
};

// Why the instrument of one rate that machine is cannot be recorded at the rate the user chose;
// empty when it can, or has rates to choose from.
std::string rateRefusal(const machineBody& machine, const dumpSettings& chosen) {
    const int own = machine.fixedRate();
    if (own <= 0 || !chosen.rateChosen || chosen.sampleRate == own)
        return {};
    return "The instrument runs at " + std::to_string(own) +
           " Hz, the rate of its audio system: it cannot be recorded at " +
           std::to_string(chosen.sampleRate) + " Hz.";
}

// What the user is told when only the Windows worker under Wine could load plugin, and it
// cannot start; empty when it can, with settings set up for it.
std::string useWineWorker(const workerSetup& setup, dumpSettings& settings) {
    // Both checks come before the first write to settings, so a failure here leaves them as they
    // were.
    const std::string wineProgram = wine::find(setup.wine);
    if (wineProgram.empty())
        return wine::missingText;
    // The Windows worker is looked for in the folder of the native one: "bin/worker" leads to
    // "bin/kelvanorix-worker.exe".
    const std::string worker = joinPath(std::filesystem::path(setup.worker).parent_path().string(),
                                        "kelvanorix-worker.exe");
    std::error_code error;
    if (!std::filesystem::is_regular_file(worker, error))
        return "The Windows worker \"" + worker +
               "\" is missing, which Windows plugins are loaded with. Build the Windows side "
               "(the README says how).";
    // Wine becomes the program to start, and the Windows worker is its argument.
    settings.workerProgram = wineProgram;
    settings.workerArguments = {worker};
    settings.workerUnderWine = true;
    settings.workerEnvironment = wine::quietEnvironment();
    return {};
}

// Whether failure is empty; else the user is told, as loadPlugin says.
bool loadedOrSaid(const pluginReference& plugin, const std::string& failure) {
    if (failure.empty())
        return true;
    userMessage("Error while loading " + formatName(plugin) + " plugin.\n" + failure, caption);
    return false;
}

} // namespace

bool loadPlugin(machineHost& host, const pluginReference& plugin) {
    return loadedOrSaid(plugin, loadReferenced(host, machineHost::masterSlot, plugin));
}

std::string instrumentRefusal(const machineBody& machine) {
    if (machine.kind != kindInstrument)
        return (machine.name[0] != '\0' ? std::string(machine.name) : std::string("The plugin")) +
               " is an effect, not an instrument.";
    if (machine.audioOutputs <= 0)
        return "The plugin has no audio outputs: it has nothing to record.";
    return {};
}

bool loadForDumps(machineHost& host, spareWorkers& spares, const std::string& plugin,
                  const workerSetup& setup, dumpSettings& settings) {
    dumpSettings chosen = settings;
    chosen.workerProgram = setup.worker;
    chosen.workerArguments.clear();
    chosen.workerUnderWine = false;
    chosen.workerEnvironment.clear();
    std::string unnamed;
    chosen.plugin = referenceFor(plugin, unnamed);
    if (!unnamed.empty()) {
        userMessage(unnamed, caption);
        return false;
    }
    if (!setup.pluginId.empty()) {
        if (const pluginKind* const kind = kindOf(chosen.plugin); !kind || !kind->holdsSeveral()) {
            userMessage("The plugin \"" + plugin +
                            "\" holds one plugin: only a VST3 bundle or a CLAP file is given a "
                            "plugin of its own to load.",
                        caption);
            return false;
        }
        chosen.plugin.id = setup.pluginId;
    }
    if (const pluginKind* const kind = kindOf(chosen.plugin)) {
        std::string problem = kind->refusal(chosen.plugin);
        // Without a worker, the kind's own load says why it cannot be loaded here.
        if (problem.empty() && kind->underWine() && !setup.worker.empty())
            problem = useWineWorker(setup, chosen);
        if (!problem.empty()) {
            userMessage(problem, caption);
            return false;
        }
        if (kind->playsInRealTime())
            playInRealTime(chosen);
    }
    pluginDescription description;
    if (!chosen.workerProgram.empty()) {
        if (chosen.workerUnderWine && !wine::prefixExists() && setup.showStep)
            setup.showStep("Starting Wine…");
        const std::string problem =
            spares.checkLoad(chosen, &description, setup.stopRequested, setup.dumpWorkers - 1);
        if (!problem.empty()) {
            if (!setup.stopRequested || !setup.stopRequested())
                userMessage(problem, caption);
            return false;
        }
    }
    heldMachine before(host);
    // With workers, the front end knows the plugin only by what the worker told of it.
    bool loaded = false;
    if (chosen.workerProgram.empty()) {
        loaded = loadPlugin(host, chosen.plugin);
    } else {
        host.useFactory(standInMachine::factory(description));
        loaded = host.loadMachine(machineHost::masterSlot, chosen.plugin.path.c_str());
        loaded = loadedOrSaid(chosen.plugin, loaded ? "" : host.lastLoadFailure());
    }
    if (!loaded)
        return false;
    const machineBody& machine = *host.machineAt(machineHost::masterSlot);
    std::string refusal = setup.instrumentsOnly ? instrumentRefusal(machine) : "";
    // An instrument of one rate records at it, unless the user asked for another.
    if (refusal.empty())
        refusal = rateRefusal(machine, chosen);
    if (!refusal.empty()) {
        userMessage(refusal, caption);
        return false;
    }
    before.keepNew();
    if (const int own = machine.fixedRate(); own > 0) {
        chosen.sampleRate = own;
        chosen.fixedRate = true;
    }
    settings = chosen;
    return true;
}

void keepLoadChoices(const dumpSettings& loadedWith, dumpSettings& settings) {
    settings.workerProgram = loadedWith.workerProgram;
    settings.workerArguments = loadedWith.workerArguments;
    settings.workerEnvironment = loadedWith.workerEnvironment;
    settings.workerUnderWine = loadedWith.workerUnderWine;
    settings.plugin = loadedWith.plugin;
    if (loadedWith.retakeDropouts)
        playInRealTime(settings);
    if (loadedWith.fixedRate) {
        settings.sampleRate = loadedWith.sampleRate;
        settings.fixedRate = true;
    }
}

} // namespace kelvanorix
