/*
 * Packs MIDI messages into the memory block an old-style event port reads. clear resets the
 * counters before a run, then addMidi appends; the plugin sees both through the header that port
 * returns.
 */
#include "lv2host/lv2EventBuffer.h"

#include <cstring>

namespace kelvanorix {

namespace {

std::uint32_t noCount(void*, void*) {
    return 0;
}

} // namespace

// Rounds up to whole 8-byte words and reports the rounded size: 10 becomes 16.
lv2EventBuffer::lv2EventBuffer(std::uint32_t capacity) : events((capacity + 7) / 8, 0) {
    header.data = reinterpret_cast<std::uint8_t*>(events.data());
    header.headerSize = sizeof(layout);
    header.stampType = 0;
    header.capacity = static_cast<std::uint32_t>(events.size() * sizeof(std::uint64_t));
    clear();
}

void lv2EventBuffer::clear() {
    header.eventCount = 0;
    header.size = 0;
}

bool lv2EventBuffer::addMidi(const std::uint8_t* message, std::uint16_t size,
                             std::uint16_t midiType) {
    // Header and bytes are rounded up to a multiple of 8, so the next event starts aligned: a
    // 3-byte message takes 12 + 3, padded to 16.
    const std::uint32_t padded = (sizeof(eventHeader) + size + 7u) & ~7u;
    if (header.capacity - header.size < padded)
        return false;
    // Zero frames and subframes put the event at the start of the run.
    const eventHeader event{0, 0, midiType, size};
    std::uint8_t* const at = header.data + header.size;
    std::memcpy(at, &event, sizeof event);
    std::memcpy(at + sizeof event, message, size);
    header.size += padded;
    ++header.eventCount;
    return true;
}

lv2EventBuffer::feature* lv2EventBuffer::hostFeature() {
    static feature shared{nullptr, noCount, noCount};
    return &shared;
}

} // namespace kelvanorix
