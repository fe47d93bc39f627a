/*
 * Fills audio buffers from a machine, feeding it the queued keys first and keeping the highest
 * level for a meter. The plugin lock is held through the whole buffer, from the keys to the last
 * block.
 */
#include "live/machinePlayer.h"

#include "kernel/machineBody.h"
#include "kernel/sampleRoutines.h"

#include <algorithm>
#include <cstdint>

namespace kelvanorix {

namespace {

// The block the machines are made for.
constexpr int blockFrames = 256;

} // namespace

machinePlayer::machinePlayer(machineBody& machine, std::mutex& pluginLock, noteQueue& keys)
    : machine(machine), pluginLock(pluginLock), keys(keys) {}

void machinePlayer::render(float* left, float* right, int frames) noexcept {
    // The audio thread must not block. When the lock is taken, the keys stay in the queue for a
    // later buffer and the peak is left as it was.
    const std::unique_lock lock(pluginLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    keys.drain([this](const noteQueue::key& k) {
        if (k.velocity > 0)
            machine.noteOn(0, static_cast<std::int8_t>(k.note), k.velocity);
        else
            machine.noteOffNote(0, k.note);
    });
    float loudest = 0.0f;
    for (int done = 0; done < frames;) {
        // Splits the buffer into blocks the machine can take: 600 frames become 256, 256 and 88.
        const int n = std::min(blockFrames, frames - done);
        machine.work(&machine.signal, n);
        std::copy_n(machine.signal.channel[0], n, left + done);
        std::copy_n(machine.signal.channel[1], n, right + done);
        // Done on the copies and before measuring, so the peak is taken from the samples that are
        // really played.
        replaceNonFinite(left + done, n);
        replaceNonFinite(right + done, n);
        loudest = std::max({loudest, peakLevel(left + done, n), peakLevel(right + done, n)});
        done += n;
    }
    if (loudest > peak.load(std::memory_order_relaxed))
        peak.store(loudest, std::memory_order_relaxed);
}

} // namespace kelvanorix
