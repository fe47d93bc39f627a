/*
 * Runs the machine in the master slot without recording it. preRoll plays and releases a note,
 * then calls flushMachine to let the tail ring out, so what the plugin keeps from both carries
 * into the next take.
 */
#include "record/flush.h"

#include "kernel/machineHost.h"
#include "kernel/sampleRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelvanorix {

void flushMachine(machineHost& host, bool silentGap) {
    if (!silentGap) {
        host.runMachine(machineHost::masterSlot, flushBlocks);
        return;
    }
    const machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return;
    // The higher floor, in dB, becomes a linear peak: -60 gives 0.001. Otherwise steady noise
    // above -96 dB would keep the gap running to flushBlocks.
    const auto silence =
        static_cast<float>(std::pow(10.0, std::max(silentGapDb, machine->quietLevelDb()) / 20.0));
    for (int block = 0, silent = 0; block < flushBlocks && silent < silentFlushBlocks; ++block) {
        host.runMachine(machineHost::masterSlot, 1);
        const machineSignal& out = machine->signal;
        const float peak = std::max(peakLevel(out.channel[0], machineHost::runBlockSize),
                                    peakLevel(out.channel[1], machineHost::runBlockSize));
        // One block at or above the floor restarts the count, so quiet blocks must be consecutive.
        silent = peak < silence ? silent + 1 : 0;
    }
}

int preRollExtra(int note, int velocity, int take) {
    // splitmix64 of the take's place: well spread, and the same everywhere.
    std::uint64_t x = (static_cast<std::uint64_t>(note) << 16) ^
                      (static_cast<std::uint64_t>(velocity) << 8) ^
                      static_cast<std::uint64_t>(take);
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    // The remainder is 0 to 4095; adding 1 rules out an empty extra.
    return 1 + static_cast<int>(x % mostPreRollExtra);
}

void preRoll(machineHost& host, int note, int velocity, int take, bool silentGap) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return;
    machine->noteOn(0, static_cast<std::int8_t>(note), velocity);
    host.runMachine(machineHost::masterSlot, preRollBlocks);
    // runMachine counts whole blocks, so work takes the odd frames directly: 600 go as 256, 256
    // and 88.
    for (int extra = preRollExtra(note, velocity, take); extra > 0;) {
        const int frames = std::min(extra, machineHost::runBlockSize);
        machine->work(&machine->signal, frames);
        extra -= frames;
    }
    machine->noteOff(0);
    flushMachine(host, silentGap);
}

} // namespace kelvanorix
