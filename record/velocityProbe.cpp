/*
 * Measures how loud the machine in the host's master slot plays one note at several velocities,
 * and builds the list of velocities worth measuring. Each note is run block by block in the
 * calling thread. Its block powers are averaged and only then turned into decibels, and the tail
 * is run off before the next note starts.
 */
#include "record/velocityProbe.h"

#include "kernel/machineBody.h"
#include "kernel/machineHost.h"
#include "record/dumpPlan.h"
#include "record/flush.h"
#include "record/noteRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelvanorix {

namespace {

// The power of the block the machine has just made, both channels.
double blockPower(const machineBody& machine) {
    double sum = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < machineHost::runBlockSize; ++i) {
            const double x = machine.signal.channel[channel][i];
            // An undefined value counts as silence but stays in the divisor, so one bad point
            // cannot spoil the whole mean.
            sum += std::isfinite(x) ? x * x : 0.0;
        }
    return sum / (2.0 * machineHost::runBlockSize);
}

float decibels(double power) {
    return power > 0.0 ? static_cast<float>(10.0 * std::log10(power)) : silentLevel;
}

} // namespace

void probeVelocities(machineHost& host, int note, std::span<const int> velocities, long keyDownMs,
                     int sampleRate, std::vector<float>& levels) {
    // Filled before the machine is looked up, so the caller gets one level per velocity even
    // without a machine.
    levels.assign(velocities.size(), silentLevel);
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return;
    const long held = std::clamp(keyDownMs, 1L, probeMilliseconds);
    const auto blocksOf = [sampleRate](long ms) {
        // Whole blocks only, rounded down, but at least one, so the division by heldBlocks below
        // is never by zero.
        return std::max(1, static_cast<int>(framesOf(ms, sampleRate) / machineHost::runBlockSize));
    };
    const int heldBlocks = blocksOf(held);
    const int waitBlocks = blocksOf(probeLongestWait);
    for (std::size_t i = 0; i < velocities.size(); ++i) {
        machine->noteOn(0, static_cast<std::int8_t>(note), velocities[i]);
        double sum = 0.0;
        for (int block = 0; block < heldBlocks; ++block) {
            host.runMachine(machineHost::masterSlot, 1);
            sum += blockPower(*machine);
        }
        machine->noteOff(0);
        levels[i] = decibels(sum / heldBlocks);
        // A note at -20 dB is waited for down to -50 dB. The floor keeps a very soft note from
        // aiming at a level its tail may not reach.
        const double quiet = std::max(static_cast<double>(levels[i]) - probeQuietDecibels,
                                      static_cast<double>(silentGapDb));
        // The first check reads the last held block, since nothing has run since the key-up.
        for (int block = 0; block < waitBlocks && decibels(blockPower(*machine)) > quiet; ++block)
            host.runMachine(machineHost::masterSlot, 1);
    }
}

std::vector<int> probedVelocities(const std::vector<int>& layers) {
    std::vector<int> velocities = {127};
    for (int v = 10; v < 127; v += 10)
        velocities.push_back(v);
    for (std::size_t j = 0; j < layers.size(); ++j) {
        velocities.push_back(layers[j]);
        velocities.push_back(velocityRangeOf(layers, j).lo);
    }
    std::sort(velocities.begin(), velocities.end());
    // unique drops only neighbouring duplicates, hence the sort first; a layer at 127 or 40 would
    // otherwise be probed twice.
    velocities.erase(std::unique(velocities.begin(), velocities.end()), velocities.end());
    return velocities;
}

} // namespace kelvanorix
