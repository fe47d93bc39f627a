/*
 * Converts between a soundState and the bytes of a VST3 preset file: a header, the component's and
 * controller's chunks, then a list saying where each chunk lies. write lays the parts out in that
 * order, working out the offsets from their sizes beforehand. read goes the other way, from the
 * header to the list and from there to the chunks, and checks each offset and size against the
 * length of the bytes before using it. On failure it returns nothing and puts the reason in error.
 */
#include "vst3host/vst3PresetFile.h"

#include "kernel/modulePlugins.h"
#include "platform/byteOrder.h"

#include <cstring>

namespace kelvanorix::vst3PresetFile {

namespace {

constexpr std::size_t classIdSize = 32;
constexpr std::size_t headerSize = 4 + 4 + classIdSize + 8;
constexpr std::size_t entrySize = 4 + 8 + 8;
constexpr std::uint32_t version = 1;

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    unsigned char bytes[4];
    putLittleEndian32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void put64(std::vector<unsigned char>& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Each half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
std::uint64_t get64(const unsigned char* bytes) {
    return std::uint64_t{getLittleEndian32(bytes)} | std::uint64_t{getLittleEndian32(bytes + 4)}
                                                         << 32;
}

// Checks nothing itself: the caller must already know that the offset lies within bytes.
const unsigned char* at(std::string_view bytes, std::size_t offset) {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

} // namespace

bool looksLikeOne(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.substr(0, 4) == "VST3";
}

std::vector<unsigned char> write(const soundState& sound) {
    std::vector<unsigned char> out;
    out.insert(out.end(), {'V', 'S', 'T', '3'});
    put32(out, version);
    std::string id = sound.classId;
    // Pads with zeros or cuts to exactly 32 characters, as the offsets below count on a header of
    // 48 bytes.
    id.resize(classIdSize, '0');
    out.insert(out.end(), id.begin(), id.end());
    // With 100 bytes of component and 20 of controller state, the list is at 168, the chunks at 48
    // and 148, and the whole file has 216 bytes.
    const std::size_t listAt = headerSize + sound.chunk.size() + sound.controllerChunk.size();
    put64(out, listAt);
    out.insert(out.end(), sound.chunk.begin(), sound.chunk.end());
    out.insert(out.end(), sound.controllerChunk.begin(), sound.controllerChunk.end());
    out.insert(out.end(), {'L', 'i', 's', 't'});
    // An empty controller state gets no entry, and read then leaves controllerChunk empty, so it
    // comes back the same.
    put32(out, sound.controllerChunk.empty() ? 1 : 2);
    out.insert(out.end(), {'C', 'o', 'm', 'p'});
    put64(out, headerSize);
    put64(out, sound.chunk.size());
    if (!sound.controllerChunk.empty()) {
        out.insert(out.end(), {'C', 'o', 'n', 't'});
        put64(out, headerSize + sound.chunk.size());
        put64(out, sound.controllerChunk.size());
    }
    return out;
}

std::optional<soundState> read(std::string_view bytes, std::string& error) {
    if (bytes.size() < headerSize || !looksLikeOne(bytes)) {
        error = "it is not a VST3 preset file";
        return std::nullopt;
    }
    const std::string_view id = bytes.substr(8, classIdSize);
    if (id.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        error = "its class ID is not 32 hexadecimal digits";
        return std::nullopt;
    }
    const std::uint64_t listAt = get64(at(bytes, 8 + classIdSize));
    // Eight bytes must remain for the list's name and count. The size is known to be at least 48
    // here, so the subtraction cannot wrap.
    if (listAt < headerSize || listAt > bytes.size() - 8 ||
        bytes.substr(static_cast<std::size_t>(listAt), 4) != "List") {
        error = "its chunk list is not where its header says";
        return std::nullopt;
    }
    const std::size_t list = static_cast<std::size_t>(listAt);
    const std::uint32_t count = getLittleEndian32(at(bytes, list + 4));
    // Dividing the room left avoids multiplying a count taken from the file: 48 bytes from the
    // list's start leave 40 after its head, enough for 2 entries of 20.
    if (count > (bytes.size() - list - 8) / entrySize) {
        error = "its chunk list is cut short";
        return std::nullopt;
    }
    soundState sound;
    sound.opaque = true;
    sound.classId = std::string(id);
    sound.pluginId = idNumber(sound.classId);
    sound.programs = {{"", {}}};
    // Kept apart from the chunk's size, so a component state of no bytes still counts as present.
    bool component = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = list + 8 + i * entrySize;
        const std::string_view chunkId = bytes.substr(entry, 4);
        const std::uint64_t offset = get64(at(bytes, entry + 4));
        const std::uint64_t size = get64(at(bytes, entry + 12));
        // Tested in two steps because offset + size could wrap around and seem to fit. Chunks of
        // other names must pass too, though they are then ignored.
        if (offset > bytes.size() || size > bytes.size() - offset) {
            error = "a chunk of it lies past its end";
            return std::nullopt;
        }
        const auto* const from = at(bytes, static_cast<std::size_t>(offset));
        if (chunkId == "Comp") {
            sound.chunk.assign(from, from + size);
            component = true;
        } else if (chunkId == "Cont") {
            sound.controllerChunk.assign(from, from + size);
        }
    }
    if (!component) {
        error = "it holds no state of a plugin's component";
        return std::nullopt;
    }
    return sound;
}

} // namespace kelvanorix::vst3PresetFile
