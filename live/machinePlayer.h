#pragma once

#include "live/audioSource.h"
#include "live/noteQueue.h"

#include <atomic>
#include <mutex>

namespace kelvanorix {

class machineBody;

// Plays a machine live: the keys of a note queue go to it at the start of each buffer, and its
// blocks fill the buffer. The machine is shared with a thread that changes its sound: that
// thread holds pluginLock while it calls the machine, and a buffer that finds it held stays
// silent rather than wait.
class machinePlayer : public audioSource {
public:
    machinePlayer(machineBody& machine, std::mutex& pluginLock, noteQueue& keys);

    void render(float* left, float* right, int frames) noexcept override;

    // The loudest sample played since the last call, and back to silence.
    float takePeak() { return peak.exchange(0.0f); }

private:
    machineBody& machine;
    std::mutex& pluginLock;
    noteQueue& keys;
    std::atomic<float> peak{0.0f};
};

} // namespace kelvanorix
