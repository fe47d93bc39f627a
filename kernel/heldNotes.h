#pragma once

#include <array>
#include <cstdint>

namespace kelvanorix {

// The note each MIDI channel holds and the ID it was started with, for the formats whose note
// events carry IDs (VST3, CLAP): a note-off names the note's ID when it ends the note its
// channel holds, and -1 (any note of that key) otherwise. IDs count up from 0 and wrap.
class heldNotes {
public:
    static constexpr std::int16_t none = -1;

    heldNotes() {
        notes.fill(none);
        ids.fill(-1);
    }

    // note starts on channel (0 to 15): its ID.
    std::int32_t start(int channel, int note) {
        const auto c = static_cast<std::size_t>(channel);
        notes[c] = static_cast<std::int16_t>(note);
        ids[c] = next;
        next = next == INT32_MAX ? 0 : next + 1;
        return ids[c];
    }
    // The note channel holds, or none.
    std::int16_t held(int channel) const { return notes[static_cast<std::size_t>(channel)]; }
    // note ends on channel: the ID to name it by.
    std::int32_t stop(int channel, int note) {
        const auto c = static_cast<std::size_t>(channel);
        if (notes[c] != note)
            return -1;
        notes[c] = none;
        return ids[c];
    }

private:
    std::array<std::int16_t, 16> notes{};
    std::array<std::int32_t, 16> ids{};
    std::int32_t next = 0;
};

} // namespace kelvanorix
