/*
 * Reads the zones of a SoundFont bank's instruments from its records, without loading the sample
 * data. The file's chunks are walked until the "pdta" list turns up, and its sub-chunks are kept
 * as byte strings by id. Instrument records then lead to bags, bags to generators, and the
 * sampleID generator to a sample header, with each index checked before the bytes behind it are
 * read. The first fault found ends the reading with a problem and no zones.
 */
#include "formatcheck/instrumentReaders.h"

#include "analysis/releaseTime.h"
#include "platform/byteOrder.h"
#include "platform/systemError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace kelvanorix {

namespace {

struct fileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The records of the bank's "pdta" list that its instruments' zones are read from.
constexpr std::size_t instBytes = 22;
constexpr std::size_t bagBytes = 4;
constexpr std::size_t genBytes = 4;
constexpr std::size_t shdrBytes = 46;
// The hydra is small beside the samples: larger is no bank of ours.
constexpr std::uint32_t mostHydraBytes = 64u << 20;

enum generator : std::uint16_t {
    startloopAddrsOffset = 2,
    endloopAddrsOffset = 3,
    releaseVolEnv = 38,
    keyRange = 43,
    velRange = 44,
    startloopAddrsCoarseOffset = 45,
    initialAttenuation = 48,
    endloopAddrsCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleID = 53,
    sampleModes = 54,
    overridingRootKey = 58,
};

// Does no bounds check: callers prove the offset first. The bytes are seen as unsigned so that
// values above 127 are not sign-extended when they are put together.
const unsigned char* bytesAt(const std::string& s, std::size_t offset) {
    return reinterpret_cast<const unsigned char*>(s.data()) + offset;
}

std::int16_t signedAt(const std::string& s, std::size_t offset) {
    return static_cast<std::int16_t>(getLittleEndian16(bytesAt(s, offset)));
}

// The text of a fixed name field, to its first zero.
std::string nameAt(const std::string& s, std::size_t offset) {
    const char* const name = s.data() + offset;
    return std::string(name, strnlen(name, 20));
}

// The "pdta" list's sub-chunks by their ids, or why there are none whole.
std::string readHydra(std::FILE* file, std::map<std::string, std::string>& chunks) {
    unsigned char header[12];
    if (std::fread(header, 1, sizeof header, file) != sizeof header ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "sfbk", 4) != 0)
        return "it is no SoundFont bank";
    if (std::fseek(file, 0, SEEK_END) != 0)
        return systemErrorText(errno);
    // The size in the RIFF header leaves out the 8 bytes before it, hence the 8 added. The smaller
    // of that and the real length bounds the walk, so neither a cut file nor bytes after the bank
    // are read as chunks.
    const long long end =
        std::min<long long>(std::ftell(file), getLittleEndian32(header + 4) + 8LL);
    for (long long at = 12; at + 12 <= end;) {
        unsigned char list[12];
        if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(list, 1, sizeof list, file) != 12)
            return "it could not be read: " + systemErrorText(errno);
        const long long size = getLittleEndian32(list + 4);
        // The size counts from behind the chunk's 8-byte head. The loop condition keeps the right
        // side at 4 or more.
        if (size > end - at - 8)
            return "its \"" + std::string(reinterpret_cast<char*>(list), 4) +
                   "\" chunk runs past the end of the file";
        if (std::memcmp(list, "LIST", 4) == 0 && std::memcmp(list + 8, "pdta", 4) == 0) {
            // The size includes the 4 bytes of the list type, which are already read; a smaller
            // one would wrap around in the subtraction below.
            if (size > mostHydraBytes || size < 4)
                return "its \"pdta\" list is no bank's";
            std::string body(static_cast<std::size_t>(size - 4), '\0');
            if (std::fread(body.data(), 1, body.size(), file) != body.size())
                return "it could not be read: " + systemErrorText(errno);
            for (std::size_t sub = 0; sub + 8 <= body.size();) {
                const std::uint32_t length = getLittleEndian32(bytesAt(body, sub + 4));
                // Written as a subtraction because sub + 8 + length could overflow where
                // std::size_t has 32 bits; the loop condition keeps the right side from going
                // below zero.
                if (length > body.size() - sub - 8)
                    return "its \"" + body.substr(sub, 4) + "\" chunk runs past its list";
                chunks[body.substr(sub, 4)] = body.substr(sub + 8, length);
                // Chunks are padded to an even length and the pad byte is not in the count: a
                // length of 5 moves on by 8 + 5 + 1 = 14.
                sub += 8 + length + (length & 1);
            }
            return {};
        }
        at += 8 + size + (size & 1);
    }
    return "it holds no \"pdta\" list";
}

} // namespace

instrumentZones sf2Zones(const std::string& path) {
    instrumentZones read;
    // Drops the zones gathered so far, so that a problem does not come with half an instrument.
    const auto refuse = [&](std::string why) {
        read.zones.clear();
        read.problem = std::move(why);
        return read;
    };
    const std::unique_ptr<std::FILE, fileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return refuse(systemErrorText(errno));
    std::map<std::string, std::string> hydra;
    if (std::string problem = readHydra(file.get(), hydra); !problem.empty())
        return refuse(problem);
    // A sub-chunk the bank lacks becomes an empty string here, which the size tests below then
    // judge. The references stay valid while further keys are added, as a std::map does not move
    // its elements.
    const std::string &inst = hydra["inst"], &ibag = hydra["ibag"], &igen = hydra["igen"],
                      &shdr = hydra["shdr"];
    // Two instrument records are the least that holds an instrument: its own and the terminal one,
    // whose bag index marks where the last instrument ends.
    if (inst.size() < 2 * instBytes || inst.size() % instBytes || ibag.size() < bagBytes ||
        ibag.size() % bagBytes || igen.size() % genBytes || shdr.size() % shdrBytes)
        return refuse("its instrument records are missing or cut short");
    const std::size_t instruments = inst.size() / instBytes; // with the terminal record
    const std::size_t bags = ibag.size() / bagBytes;
    const std::size_t gens = igen.size() / genBytes;
    const std::size_t samples = shdr.size() / shdrBytes;
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i + 1 < instruments; ++i) {
        const std::string name = nameAt(inst, i * instBytes);
        const std::size_t firstBag = getLittleEndian16(bytesAt(inst, i * instBytes + 20));
        const std::size_t lastBag = getLittleEndian16(bytesAt(inst, (i + 1) * instBytes + 20));
        // lastBag itself has to exist, not just the bags before it, because the loop reads bag b +
        // 1 to find where the generators of bag b end.
        if (firstBag > lastBag || lastBag >= bags)
            return refuse("instrument " + std::to_string(i + 1) + "'s zones lie outside the bank");
        std::map<std::uint16_t, std::int16_t> global;
        for (std::size_t b = firstBag; b < lastBag; ++b) {
            const std::size_t firstGen = getLittleEndian16(bytesAt(ibag, b * bagBytes));
            const std::size_t lastGen = getLittleEndian16(bytesAt(ibag, (b + 1) * bagBytes));
            if (firstGen > lastGen || lastGen > gens)
                return refuse("zone " + std::to_string(b + 1) +
                              "'s generators lie outside the bank");
            // Starts from the global zone's generators, so those of the zone itself replace them
            // and the rest are inherited.
            std::map<std::uint16_t, std::int16_t> g = global;
            bool hasSample = false;
            for (std::size_t k = firstGen; k < lastGen; ++k) {
                const std::uint16_t type = getLittleEndian16(bytesAt(igen, k * genBytes));
                g[type] = signedAt(igen, k * genBytes + 2);
                hasSample = hasSample || type == sampleID;
            }
            // A zone without a sample is the global one if it comes first in its instrument;
            // anywhere else it is passed over. The global map therefore holds no sampleID that a
            // later zone could inherit.
            if (!hasSample) {
                if (b == firstBag)
                    global = g; // the instrument's global zone
                continue;
            }
            // Generator amounts are stored signed, so the index is turned back: sample 40000 is
            // held as -25536.
            const std::size_t s = static_cast<std::uint16_t>(g[sampleID]);
            if (s + 1 >= samples) // the last record is the terminal one
                return refuse("zone " + std::to_string(b + 1) + " names sample " +
                              std::to_string(s) + ", which the bank does not hold");
            const std::size_t h = s * shdrBytes;
            std::string sample = nameAt(shdr, h);
            if (sample.ends_with("(L)") || sample.ends_with("(R)"))
                sample.resize(sample.size() - 3); // one channel of a stereo sample
            // A recording's left and right zones are one zone of the instrument.
            if (!seen.emplace(name, sample).second)
                continue;
            instrumentZone z;
            // Our banks name a sample by its recording's tag ("C-4 v80", "p3 C-4 v80"); the
            // WAV files of the same recording are PROGRAM_TAG.wav.
            std::string tag =
                sample.substr(sample.starts_with('p') && sample.find(' ') != std::string::npos
                                  ? sample.find(' ') + 1
                                  : 0);
            std::replace(tag.begin(), tag.end(), ' ', '_');
            // In an instrument "Piano", the sample "p3 C-4 v80(L)" loses its "(L)" and "p3 " and
            // becomes "Piano_C-4_v80.wav".
            z.sample = name + "_" + tag + ".wav";
            // A range holds its low end in the low byte and its high end in the high byte: 0x3C30
            // is 48 to 60. A missing generator stands for 0 to 127.
            const auto range = [&](std::uint16_t type) {
                const auto it = g.find(type);
                const std::uint16_t v =
                    it == g.end() ? 0x7F00 : static_cast<std::uint16_t>(it->second);
                return valueRange{v & 0xFF, v >> 8};
            };
            z.keys = range(keyRange);
            z.velocities = range(velRange);
            z.velocities.lo = std::max(1, z.velocities.lo);
            if (z.keys.hi > 127 || z.velocities.hi > 127 || z.keys.lo > z.keys.hi)
                return refuse("zone " + std::to_string(b + 1) +
                              "'s keys or velocities are beyond MIDI's");
            // The header gives positions in the bank's whole sample data; taking start away turns
            // them into frames of this sample.
            const std::uint32_t start = getLittleEndian32(bytesAt(shdr, h + 20));
            const std::uint32_t loopStart = getLittleEndian32(bytesAt(shdr, h + 28));
            const std::uint32_t loopEnd = getLittleEndian32(bytesAt(shdr, h + 32));
            const int pitch = bytesAt(shdr, h + 40)[0];
            const auto root = g.find(overridingRootKey);
            // A negative override means that there is none, and the sample header's own pitch is
            // used.
            z.rootKey = root != g.end() && root->second >= 0 ? root->second : pitch;
            if (z.rootKey > 127)
                return refuse("sample " + sample + "'s root is beyond MIDI's");
            // The low two bits hold the mode: 1 loops throughout, 3 loops until the key is
            // released, and the others play without a loop.
            const int modes = g.contains(sampleModes) ? g[sampleModes] & 3 : 0;
            if (modes == 1 || modes == 3) {
                // Coarse offsets count in steps of 32768 frames, and absent ones read as 0. With
                // start 1000, loop start 5000, offset -10 and coarse offset 1, from is 4000 - 10 +
                // 32768 = 36758. The cast comes before the subtraction, as unsigned values would
                // wrap instead of going negative.
                const long long from = static_cast<long long>(loopStart) - start +
                                       g[startloopAddrsOffset] +
                                       32768LL * g[startloopAddrsCoarseOffset];
                const long long to = static_cast<long long>(loopEnd) - start +
                                     g[endloopAddrsOffset] + 32768LL * g[endloopAddrsCoarseOffset];
                if (from < 0 || to <= from)
                    return refuse("sample " + sample + "'s loop lies outside it");
                z.loop = zoneLoop{from, to};
            }
            // The generator is in timecents, 1200 to a doubling: -1200 is 0.5 s. That is the time
            // to fall soundFontReleaseDecibels, so it is scaled in proportion to a fall of 60 dB.
            z.release60 = g.contains(releaseVolEnv) ? std::pow(2.0, g[releaseVolEnv] / 1200.0) *
                                                          60.0 / soundFontReleaseDecibels
                                                    : 0.0;
            // Semitones, cents and the sample header's signed correction add up: 1, -20 and 5 make
            // 85 cents.
            z.tuneCents = 100.0 * g[coarseTune] + g[fineTune] +
                          static_cast<signed char>(bytesAt(shdr, h + 41)[0]);
            read.zones.push_back(std::move(z));
        }
    }
    if (read.zones.empty())
        read.problem = "it holds no zone";
    return read;
}

} // namespace kelvanorix
