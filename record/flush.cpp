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
    const auto silence = static_cast<float>(std::pow(10.0, silentGapDb / 20.0));
    for (int block = 0, silent = 0; block < flushBlocks && silent < silentFlushBlocks; ++block) {
        host.runMachine(machineHost::masterSlot, 1);
        const machineSignal& out = machine->signal;
        const float peak = std::max(peakLevel(out.channel[0], machineHost::runBlockSize),
                                    peakLevel(out.channel[1], machineHost::runBlockSize));
        silent = peak < silence ? silent + 1 : 0;
    }
}

void preRoll(machineHost& host, int note, int velocity, bool silentGap) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return;
    machine->noteOn(0, static_cast<std::int8_t>(note), velocity);
    host.runMachine(machineHost::masterSlot, preRollBlocks);
    machine->noteOff(0);
    flushMachine(host, silentGap);
}

} // namespace kelvanorix
