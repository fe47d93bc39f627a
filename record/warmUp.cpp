#include "record/warmUp.h"

#include "kernel/machineHost.h"
#include "kernel/sampleRoutines.h"
#include "record/flush.h"

#include <cmath>
#include <optional>
#include <thread>

namespace kelvanorix {

namespace {

constexpr int probeBlocks = 16; // of 256 frames
constexpr double silentDecibels = -90.0;
constexpr std::chrono::milliseconds pause{20};
constexpr std::chrono::milliseconds silentPause{100}; // a silent plugin is probed less often

// What a probe sounded like: its level over the held blocks, or nothing when it gave undefined
// values.
std::optional<double> probe(machineHost& host, machineBody& machine, int note, int velocity,
                            bool silentGap) {
    machine.noteOn(0, static_cast<std::int8_t>(note), velocity);
    double sum = 0.0;
    int undefined = 0;
    for (int block = 0; block < probeBlocks; ++block) {
        host.runMachine(machineHost::masterSlot, 1);
        for (float* channel : {machine.signal.channel[0], machine.signal.channel[1]}) {
            undefined += replaceNonFinite(channel, machineHost::runBlockSize);
            for (int i = 0; i < machineHost::runBlockSize; ++i)
                sum += static_cast<double>(channel[i]) * channel[i];
        }
    }
    machine.noteOff(0);
    flushMachine(host, silentGap);
    if (undefined > 0)
        return std::nullopt;
    return 10.0 * std::log10(sum / (2.0 * probeBlocks * machineHost::runBlockSize) + 1e-30);
}

} // namespace

bool warmUp(machineHost& host, int note, int velocity, bool silentGap) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return true;
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    std::optional<double> last = probe(host, *machine, note, velocity, silentGap);
    int sounding = 0; // probes in a row that sounded, alike or not
    for (;;) {
        const std::optional<double> now = probe(host, *machine, note, velocity, silentGap);
        const bool sounds = now && *now >= silentDecibels;
        sounding = sounds ? sounding + 1 : 0;
        if (sounds && last && *last >= silentDecibels &&
            (std::abs(*now - *last) < probeMatchDecibels || sounding >= mostUnlikeProbes))
            return true;
        if (clock::now() - start >= patience) // silent there, or undefined for good
            return now.has_value();
        std::this_thread::sleep_for(sounds || !now ? pause : silentPause);
        last = now;
    }
}

} // namespace kelvanorix
