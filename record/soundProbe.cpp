/*
 * Loads a plugin into a host made for this one question, then plays a note over and over until its
 * output rises above a silence threshold or the time is up. The caller is blocked meanwhile.
 */
#include "record/soundProbe.h"

#include "kernel/machineHost.h"
#include "kernel/sampleRoutines.h"
#include "record/pluginMachines.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kelvanorix {

namespace {

constexpr int heldBlocks = 16; // of 256 frames
constexpr int releaseBlocks = 8;
constexpr float silentPeak = 3.2e-5f; // -90 dBFS
constexpr std::chrono::milliseconds listening{500};
constexpr std::chrono::milliseconds pause{20};

// The largest finite magnitude of the machine's output over count blocks; a value that is not
// finite counts as no sound.
float loudest(machineHost& host, machineBody& machine, int count) {
    float peak = 0.0f;
    for (int block = 0; block < count; ++block) {
        host.runMachine(machineHost::masterSlot, 1);
        for (float* channel : {machine.signal.channel[0], machine.signal.channel[1]}) {
            // Done before measuring, so that an infinity cannot pass for a loud sound.
            replaceNonFinite(channel, machineHost::runBlockSize);
            peak = std::max(peak, peakLevel(channel, machineHost::runBlockSize));
        }
    }
    return peak;
}

} // namespace

bool soundsOnProbe(const pluginReference& plugin) {
    machineHost host{pluginMachines()};
    if (!loadReferenced(host, machineHost::masterSlot, plugin).empty())
        return false;
    machineBody& machine = *host.machineAt(machineHost::masterSlot);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        machine.noteOn(0, 60, 100);
        float peak = loudest(host, machine, heldBlocks);
        machine.noteOff(0);
        // The release counts too, for a sound that starts late or only on note off.
        peak = std::max(peak, loudest(host, machine, releaseBlocks));
        if (peak > silentPeak)
            return true;
        // Tested after a round, so that even a slow plugin gets one whole note.
        if (std::chrono::steady_clock::now() - start >= listening)
            return false;
        // Gives real time to a plugin that prepares its sound on a thread of its own.
        std::this_thread::sleep_for(pause);
    }
}

} // namespace kelvanorix
