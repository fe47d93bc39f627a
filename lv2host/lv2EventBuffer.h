#pragma once

#include <cstdint>
#include <vector>

namespace kelvanorix {

// The MIDI input of older LV2 plugins (Foo YC20 among them): an event port of the deprecated
// event extension (http://lv2plug.in/ns/ext/event), which came before atom sequences. Its
// buffer is a header (the events' address, the header's size, the time stamps' type, the count,
// the capacity and the bytes used) followed by the events, each a 12-byte header (frames,
// subframes, a type the URI map gave, the size) and its bytes, padded to 8. The layouts are
// the extension's; the declarations ours.
class lv2EventBuffer {
public:
    // Room for capacity bytes of events.
    explicit lv2EventBuffer(std::uint32_t capacity);
    lv2EventBuffer(const lv2EventBuffer&) = delete;
    lv2EventBuffer& operator=(const lv2EventBuffer&) = delete;

    // What connect_port is given.
    void* port() { return &header; }
    // Empties it for the next run.
    void clear();
    // Adds a MIDI message of size bytes at the start of the run, typed midiType; false when it
    // does not fit.
    bool addMidi(const std::uint8_t* message, std::uint16_t size, std::uint16_t midiType);

    // The feature the extension asks a host for: reference counting of events of type 0,
    // which this host never sends, so both calls do nothing.
    struct feature {
        void* callbackData;
        std::uint32_t (*ref)(void* callbackData, void* event);
        std::uint32_t (*unref)(void* callbackData, void* event);
    };
    static feature* hostFeature();

private:
    struct layout {
        std::uint8_t* data;
        std::uint16_t headerSize;
        std::uint16_t stampType; // 0: audio frames
        std::uint32_t eventCount;
        std::uint32_t capacity;
        std::uint32_t size;
    };
    struct eventHeader {
        std::uint32_t frames;
        std::uint32_t subframes;
        std::uint16_t type;
        std::uint16_t size;
    };
    static_assert(sizeof(eventHeader) == 12);

    layout header{};
    std::vector<std::uint64_t> events; // 8-byte aligned
};

} // namespace kelvanorix
