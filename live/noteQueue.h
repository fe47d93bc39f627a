#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace kelvanorix {

// Keys pressed and let go, on their way from whoever plays (the window's keys, a MIDI input) to
// the audio thread. Any thread may push; the audio thread takes them without ever waiting: when
// a pusher holds the queue, the keys come a block later. A full queue drops the key.
class noteQueue {
public:
    struct key {
        std::uint8_t note = 0;
        std::uint8_t velocity = 0; // 0: let go
    };

    static constexpr int capacity = 256;

    // False when the queue is full or the note out of MIDI's range.
    bool push(int note, int velocity) {
        if (note < 0 || note > 127 || velocity < 0 || velocity > 127)
            return false;
        const std::lock_guard lock(guard);
        if (count == capacity)
            return false;
        keys[(first + count) % capacity] = {static_cast<std::uint8_t>(note),
                                            static_cast<std::uint8_t>(velocity)};
        ++count;
        return true;
    }

    // Hands every waiting key to take, oldest first, unless a pusher holds the queue. Allocates
    // nothing and never waits.
    template <typename Take> void drain(Take&& take) {
        const std::unique_lock lock(guard, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        for (; count > 0; --count, first = (first + 1) % capacity)
            take(keys[first]);
    }

private:
    std::mutex guard;
    std::array<key, capacity> keys{};
    int first = 0;
    int count = 0;
};

} // namespace kelvanorix
