/*
 * Turns the "inst" and "smpl" chunks of a WAV file into one instrument zone, and reads whole files
 * into memory up to a size limit. The WAV reader first walks the chunk headers, keeping the bytes
 * of those two chunks, and decodes them after the walk, so their order in the file does not
 * matter. "inst" is required and gives root, ranges, gain and tuning; "smpl" may add a fraction of
 * tuning and a loop. Both functions report a failure as a problem text beside an empty result.
 */
#include "formatcheck/instrumentReaders.h"

#include "platform/byteOrder.h"
#include "platform/systemError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kelvanorix {

namespace {

constexpr std::size_t riffHeaderBytes = 12;
constexpr std::size_t chunkHeaderBytes = 8;
// "smpl": its fixed fields, then a loop of loopBytes for each it counts.
constexpr std::size_t smplFixedBytes = 36;
constexpr std::size_t loopBytes = 24;
constexpr std::size_t instBytes = 7;
// Larger "smpl" or "inst" chunks are no instrument's: they are passed over.
constexpr long long mostChunkBytes = 1 << 20;

// Checks no bounds: callers compare the chunk's size first. The bytes are unsigned, so 0xC8 reads
// as 200 and not as a negative number.
const unsigned char* at(const std::string& bytes, std::size_t offset) {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

struct fileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

instrumentZones wavZones(const std::string& path, const std::string& fileName) {
    instrumentZones read;
    // Drops what was gathered, so a refusal carries a reason and no zones.
    const auto refuse = [&](std::string why) {
        read.zones.clear();
        read.problem = std::move(why);
        return read;
    };
    const std::unique_ptr<std::FILE, fileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return refuse(systemErrorText(errno));
    unsigned char header[riffHeaderBytes];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return refuse("it is no RIFF WAVE file");
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return refuse(systemErrorText(errno));
    const long long length = std::ftell(file.get());
    // The RIFF size leaves out the 8 bytes before "WAVE", so a size of 92 ends the walk at 100.
    // The smaller of this and the real length counts: bytes after the RIFF are not walked, and too
    // large a size cannot lead past the file.
    const long long end =
        std::min<long long>(length, static_cast<long long>(getLittleEndian32(header + 4)) + 8);
    std::string smpl, inst;
    for (long long offset = riffHeaderBytes;
         offset + static_cast<long long>(chunkHeaderBytes) <= end;) {
        unsigned char chunk[chunkHeaderBytes];
        if (std::fseek(file.get(), offset, SEEK_SET) != 0 ||
            std::fread(chunk, 1, sizeof chunk, file.get()) != sizeof chunk)
            return refuse("it could not be read: " + systemErrorText(errno));
        const std::string id(reinterpret_cast<const char*>(chunk), 4);
        const long long size = getLittleEndian32(chunk + 4);
        const long long body = offset + static_cast<long long>(chunkHeaderBytes);
        // Tested before the resize below, so a false size allocates nothing.
        if (size > end - body)
            return refuse("its \"" + id + "\" chunk of " + std::to_string(size) +
                          " bytes runs past the end of the file");
        if ((id == "smpl" || id == "inst") && size <= mostChunkBytes) {
            std::string& into = id == "smpl" ? smpl : inst;
            into.resize(static_cast<std::size_t>(size));
            if (std::fread(into.data(), 1, into.size(), file.get()) != into.size())
                return refuse("it could not be read: " + systemErrorText(errno));
        }
        // Chunks start at even offsets, and the pad byte is not in the size: a 7-byte "inst" with
        // its body at 20 puts the next header at 28.
        offset = body + size + (size & 1);
    }
    if (inst.size() < instBytes)
        return refuse(inst.empty() ? "it holds no \"inst\" chunk"
                                   : "its \"inst\" chunk is cut short");
    instrumentZone z;
    z.sample = fileName;
    const auto byte = [&](std::size_t i) { return at(inst, i)[0]; };
    // Bytes 1 and 2 are left out because they are signed: tuning and gain may be negative.
    for (std::size_t i : {0u, 3u, 4u, 5u, 6u})
        if (byte(i) > 127)
            return refuse("its \"inst\" chunk holds " + std::to_string(byte(i)) +
                          ", beyond the MIDI values 0 to 127");
    z.rootKey = byte(0);
    // Whole cents, 0xFE being -2. "smpl" adds its fraction of a semitone below, where 0x80000000
    // is 50 cents.
    z.tuneCents = static_cast<signed char>(byte(1));
    z.gainDb = static_cast<signed char>(byte(2));
    z.keys = {byte(3), byte(4)};
    z.velocities = {std::max<int>(1, byte(5)), byte(6)};
    if (!smpl.empty()) {
        if (smpl.size() < smplFixedBytes)
            return refuse("its \"smpl\" chunk is cut short");
        const std::uint32_t unity = getLittleEndian32(at(smpl, 12));
        if (unity != static_cast<std::uint32_t>(z.rootKey))
            return refuse("its \"smpl\" chunk's root key, " + std::to_string(unity) +
                          ", is not its \"inst\" chunk's, " + std::to_string(z.rootKey));
        *z.tuneCents += getLittleEndian32(at(smpl, 16)) / 4294967296.0 * 100.0;
        const std::uint32_t loops = getLittleEndian32(at(smpl, 28));
        // Dividing avoids an overflow that loops * loopBytes could have. A chunk of 84 bytes has
        // room for (84 - 36) / 24 = 2 loops.
        if (loops > (smpl.size() - smplFixedBytes) / loopBytes)
            return refuse("its \"smpl\" chunk counts " + std::to_string(loops) +
                          " loops, more than it holds");
        if (loops > 0) {
            const std::uint32_t start = getLittleEndian32(at(smpl, smplFixedBytes + 8));
            const std::uint32_t last = getLittleEndian32(at(smpl, smplFixedBytes + 12));
            if (last < start)
                return refuse("its loop ends before it starts");
            // The file names the last frame played, a zone the frame after it: 100 and 199 become
            // 100 and 200. Widening first keeps the largest 32-bit value from wrapping to 0. Later
            // loops are not read.
            z.loop = zoneLoop{start, static_cast<long long>(last) + 1};
        }
    }
    read.zones.push_back(std::move(z));
    return read;
}

// An empty file and a failure both answer an empty string; problem tells them apart, and is left
// untouched on success.
std::string fileBytes(const std::string& path, std::string& problem, std::size_t mostBytes) {
    const std::unique_ptr<std::FILE, fileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        problem = systemErrorText(errno);
        return {};
    }
    std::string bytes;
    char block[65536];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        // Tested before appending, so bytes never grows past mostBytes.
        if (bytes.size() + got > mostBytes) {
            problem = "it is larger than " + std::to_string(mostBytes >> 20) +
                      " MiB, more than an instrument file holds";
            return {};
        }
        bytes.append(block, got);
        if (got < sizeof block)
            break;
    }
    // A short block ends the loop at the end of the file and on a read error alike; this tells
    // which it was.
    if (std::ferror(file.get())) {
        problem = systemErrorText(errno);
        return {};
    }
    return bytes;
}

} // namespace kelvanorix
