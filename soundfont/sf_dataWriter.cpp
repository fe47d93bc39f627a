// The SoundFont 2 file writer: one pass over the bank, streamed through the bank's riffWriter.

#include "platform/byteOrder.h"
#include "platform/fixedText.h"
#include "soundfont/ditherNoise.h"
#include "soundfont/sf_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelvanorix {

namespace {

// Only the low 16 bits of value are kept, so the running indices passed here have to stay below
// 65536.
void putU16(riffWriter& w, std::uint32_t value) {
    unsigned char bytes[2];
    putLittleEndian16(bytes, static_cast<std::uint16_t>(value));
    w.write(bytes, 2);
}

void putU32(riffWriter& w, std::uint32_t value) {
    unsigned char bytes[4];
    putLittleEndian32(bytes, value);
    w.write(bytes, 4);
}

// Writes in parts of at most 64 bytes: the 92 zero bytes after a 16-bit channel go out as 64 and
// then 28.
void putZeros(riffWriter& w, std::size_t n) {
    static const unsigned char zeros[64] = {};
    while (n > 0) {
        const std::size_t part = n < sizeof zeros ? n : sizeof zeros;
        w.write(zeros, part);
        n -= part;
    }
}

// An INFO text: its characters, then one zero when their count is odd, two when it is even.
template <std::size_t N> void putInfoText(riffWriter& w, const char* id, const char (&text)[N]) {
    // The bounded length lets a text fill its whole array without a terminating zero.
    const std::size_t length = strnlen(text, N);
    w.beginChunk(id);
    w.write(text, length);
    // The chunk always ends in a zero and has an even size: "abc" takes 3 + 1 bytes, "ab" 2 + 2,
    // and an empty text 2.
    putZeros(w, length % 2 == 1 ? 1 : 2);
    w.endChunk();
}

// x * 32767 plus the noise, rounded to nearest with ties to even, saturated to 16 bits.
std::int16_t bankSample(float x, double noise) {
    // Adding and taking away 1.5 * 2^52 leaves the nearest integer, ties to even.
    constexpr double roundingShift = 6755399441055744.0;
    const double v = static_cast<double>(x) * 32767.0 + noise;
    // The negated test also catches NaN, which fails every comparison and becomes 0. Both limits
    // have to be applied before the cast, which is undefined for a value out of range.
    if (!(v >= -32768.0))
        return v != v ? 0 : -32768;
    if (v > 32767.0)
        return 32767;
    // At this magnitude a double has no fraction bits, so the addition itself rounds: 0.5 gives 0
    // and 1.5 gives 2. This needs the default rounding mode and a compiler that may not simplify
    // the two operations away.
    return static_cast<std::int16_t>((v + roundingShift) - roundingShift);
}

// x * 8388607 rounded to nearest, saturated at ±8388607: a 24-bit point.
std::int32_t bankPoint24(float x) {
    const double v = static_cast<double>(x) * 8388607.0;
    if (!(v > -8388607.0))
        return v != v ? 0 : -8388607;
    if (v >= 8388607.0)
        return 8388607;
    // The cast cuts towards zero, so half is added away from zero first: x = 0.5 gives 4194303.5
    // and then 4194304, and -0.5 gives -4194304. Ties go away from zero here, unlike in
    // bankSample.
    return static_cast<std::int32_t>(v < 0.0 ? v - 0.5 : v + 0.5);
}

// A channel's 24-bit points: the upper 16 bits through the writer, the lowest 8 (one byte a
// point) into lower; then the zero guard points in both.
void putChannel24(riffWriter& w, std::FILE* lower, const float* data, std::int32_t frames) {
    constexpr std::int32_t blockPoints = 1024;
    unsigned char upperBlock[2 * blockPoints];
    unsigned char lowerBlock[blockPoints] = {};
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(frames - done, blockPoints);
        for (std::int32_t i = 0; i < n; ++i) {
            // Unsigned, so that the shift and the casts work on the two's complement bits. Point
            // 0x123456 splits into 0x1234 and 0x56, and -1 into 0xFFFF and 0xFF; the low byte is
            // an unsigned part added to 256 times the upper one.
            const auto point = static_cast<std::uint32_t>(bankPoint24(data[done + i]));
            putLittleEndian16(upperBlock + 2 * i, static_cast<std::uint16_t>(point >> 8));
            lowerBlock[i] = static_cast<unsigned char>(point);
        }
        w.write(upperBlock, static_cast<std::size_t>(2 * n));
        // A short write marks the writer as failed, and writeChannel then skips the channels that
        // follow.
        if (std::fwrite(lowerBlock, 1, static_cast<std::size_t>(n), lower) !=
            static_cast<std::size_t>(n))
            w.fail("the lowest 8 bits of the samples cannot be kept in a temporary file");
        done += n;
    }
    putZeros(w, 2 * sf_data::guardPoints);
    // The block still holds the low bytes of the last points. The guard needs 46 zero bytes here
    // against 92 in smpl, so that both stay aligned point for point.
    std::fill_n(lowerBlock, sf_data::guardPoints, 0);
    if (std::fwrite(lowerBlock, 1, sf_data::guardPoints, lower) != sf_data::guardPoints)
        w.fail("the lowest 8 bits of the samples cannot be kept in a temporary file");
}

void putChannel(riffWriter& w, const float* data, std::int32_t frames) {
    constexpr std::int32_t blockPoints = 1024;
    unsigned char block[2 * blockPoints];
    // The noise runs on from the channel before, so the bytes written depend on the order of the
    // channels as well as on their data.
    std::uint32_t noise = ditherNoiseState;
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(frames - done, blockPoints);
        const float* const points = data + done;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int16_t value = bankSample(points[i], ditherNoise(noise));
            putLittleEndian16(block + 2 * i, static_cast<std::uint16_t>(value));
        }
        w.write(block, static_cast<std::size_t>(2 * n));
        done += n;
    }
    // Stored back for the next channel. The guard points below draw no noise and stay exactly
    // zero.
    ditherNoiseState = noise;
    putZeros(w, 2 * sf_data::guardPoints);
}

// pbag/ibag, pmod/imod and pgen/igen for a list of presets or instruments.
template <class Header>
void putZoneChunks(riffWriter& w, const list<Header>& headers, const char* bag, const char* mod,
                   const char* gen) {
    // Running totals: each bag names the first generator and modulator of its zone. Zones with 3
    // and 2 generators get 0 and 3, and the closing bag gets 5.
    std::uint32_t generators = 0;
    std::uint32_t modulators = 0;
    w.beginChunk(bag);
    headers.forEach([&](const Header& h) {
        h.zones.forEach([&](const sf_zone& zone) {
            putU16(w, generators);
            putU16(w, modulators);
            generators += static_cast<std::uint32_t>(zone.generators.count());
            modulators += static_cast<std::uint32_t>(zone.modulators.count());
        });
    });
    // A zone ends where the next bag begins, so the last zone needs this extra bag to have an end.
    putU16(w, generators);
    putU16(w, modulators);
    w.endChunk();

    // This pass and the next must walk headers and zones in the same order as the bags above,
    // because the indices written there count these records.
    w.beginChunk(mod);
    headers.forEach([&](const Header& h) {
        h.zones.forEach([&](const sf_zone& zone) {
            zone.modulators.forEach([&](const sf_modulator& m) {
                putU16(w, m.srcOper);
                putU16(w, m.destOper);
                putU16(w, static_cast<std::uint16_t>(m.amount));
                putU16(w, m.amtSrcOper);
                putU16(w, m.transOper);
            });
        });
    });
    // A closing record of zeros, as long as the five 16-bit fields of a modulator; the generators
    // get one of 4 bytes below.
    putZeros(w, 10);
    w.endChunk();

    w.beginChunk(gen);
    headers.forEach([&](const Header& h) {
        h.zones.forEach([&](const sf_zone& zone) {
            zone.generators.forEach([&](const sf_gen& g) {
                putU16(w, g.oper);
                // The two amount bytes go out as they are stored, with no conversion of byte
                // order.
                w.write(g.amount, 2);
            });
        });
    });
    putZeros(w, 4);
    w.endChunk();
}

void putPreset(riffWriter& w, const sf_presetHeader& p, std::uint32_t bagIndex) {
    w.write(p.name, 20);
    putU16(w, p.preset);
    putU16(w, p.bank);
    putU16(w, bagIndex);
    putU32(w, p.library);
    putU32(w, p.genre);
    putU32(w, p.morphology);
}

void putInstrument(riffWriter& w, const sf_instrumentHeader& i) {
    w.write(i.name, 20);
    putU16(w, i.instrumentBagIndex);
}

struct sampleHeader {
    char name[20];
    std::uint32_t start, end, loopStart, loopEnd, sampleRate;
    std::uint8_t originalPitch;
    std::int8_t pitchCorrection;
    std::uint16_t link, type;
};

// Written field by field, 46 bytes in all, so that neither the padding of the struct nor the byte
// order of the machine reaches the file.
void putSampleHeader(riffWriter& w, const sampleHeader& h) {
    w.write(h.name, 20);
    putU32(w, h.start);
    putU32(w, h.end);
    putU32(w, h.loopStart);
    putU32(w, h.loopEnd);
    putU32(w, h.sampleRate);
    const unsigned char pitch[2] = {h.originalPitch, static_cast<unsigned char>(h.pitchCorrection)};
    w.write(pitch, 2);
    putU16(w, h.link);
    putU16(w, h.type);
}

std::uint32_t truncatedRate(float rate) {
    // Negative and NaN rates become 0. Together with the upper limit this keeps the cast defined;
    // 44100.7 is written as 44100.
    if (!(rate >= 0.0f))
        return 0;
    if (rate >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(rate);
}

} // namespace

bool sf_data::write(const std::string& fileName) {
    // Checked before the file is opened, so a refused bank does not touch a file already there. A
    // bank without samples passes.
    bool stereo = true;
    samples.forEach([&](const h8v2_sample& s) { stereo = stereo && s.channels == 2; });
    if (!stereo || !beginWriting(fileName))
        return false;
    writeSampleData();
    return endWriting();
}

bool sf_data::beginWriting(const std::string& fileName) {
    if (!writer.open(fileName))
        return false;
    // RIFF, the sdta list and smpl are left open here for writeChannel to fill; endWriting closes
    // them from the inside out.
    writer.beginChunk("RIFF");
    writer.writeFourCC("sfbk");
    writeInfo();
    writer.beginChunk("LIST");
    writer.writeFourCC("sdta");
    writer.beginChunk("smpl");
    if (with24Bits) {
        lowerBytes = std::make_unique<temporaryFile>();
        // The answer is still true in this case; the failure shows in the writer, and writeChannel
        // then does nothing.
        if (!lowerBytes->isOpen())
            writer.fail("no temporary file could be made for the lowest 8 bits of the samples");
    }
    return true;
}

void sf_data::writeChannel(const float* data, std::int32_t frames) {
    // This also keeps putChannel24 away from a temporary file that could not be opened. with24Bits
    // must not change after beginWriting, which makes that file only when it is set.
    if (writer.failed())
        return;
    if (with24Bits)
        putChannel24(writer, lowerBytes->stream(), data, frames);
    else
        putChannel(writer, data, frames);
}

bool sf_data::endWriting() {
    // Closes smpl. The sm24 chunk then goes into the same sdta list, which the next endChunk
    // closes.
    writer.endChunk();
    if (with24Bits)
        writeLowerBytes();
    writer.endChunk();
    writer.beginChunk("LIST");
    writer.writeFourCC("pdta");
    writePresets();
    writeInstruments();
    writeSampleHeaders();
    // Closes the pdta list, and the call after it the RIFF chunk.
    writer.endChunk();
    writer.endChunk();
    lowerBytes.reset();
    return writer.close();
}

void sf_data::writeInfo() {
    writer.beginChunk("LIST");
    writer.writeFourCC("INFO");
    writer.beginChunk("ifil");
    putU16(writer, versionMajor);
    putU16(writer, versionMinor);
    writer.endChunk();
    putInfoText(writer, "INAM", name);
    putInfoText(writer, "isng", soundEngine);
    putInfoText(writer, "IPRD", product);
    putInfoText(writer, "IENG", engineers);
    putInfoText(writer, "ISFT", software);
    putInfoText(writer, "ICRD", creationDate);
    putInfoText(writer, "ICMT", comment);
    putInfoText(writer, "ICOP", rightsNotice);
    writer.endChunk();
}

void sf_data::writeSampleData() {
    std::int32_t longest = 0;
    samples.forEach([&](const h8v2_sample& s) {
        // An empty first channel marks a sample whose points wait in the source; one with 0 frames
        // of its own still holds its guard floats.
        if (s.channelData[0].empty())
            longest = std::max(longest, s.frames);
    });
    // Without a source the buffer stays empty, and channelPoints reports the missing points.
    if (longest > 0 && source)
        points.assign(static_cast<std::size_t>(longest), 0.0f);
    std::size_t index = 0;
    samples.forEach([&](const h8v2_sample& s) {
        for (std::int32_t c = 0; c < s.channels; ++c)
            if (const float* const data = channelPoints(s, index, c))
                writeChannel(data, s.frames);
        // Counts every sample, also those that hold their own points, because the source numbers
        // them by their place in the list.
        ++index;
    });
    std::vector<float>().swap(points);
}

// sm24: one byte a point of smpl; stereo samples keep the count even, as RIFF wants it.
void sf_data::writeLowerBytes() {
    writer.beginChunk("sm24");
    std::FILE* const lower = lowerBytes ? lowerBytes->stream() : nullptr;
    // A C stream needs a flush or a seek between writing and reading, and the flush also brings
    // out a late write error.
    if (!lower || std::fflush(lower) != 0 || std::fseek(lower, 0, SEEK_SET) != 0) {
        writer.fail("the lowest 8 bits of the samples cannot be read back");
    } else {
        unsigned char block[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, lower)) > 0)
            writer.write(block, n);
        // fread answers 0 at the end and on an error alike; only ferror tells them apart.
        if (std::ferror(lower))
            writer.fail("the lowest 8 bits of the samples cannot be read back");
    }
    writer.endChunk();
}

const float* sf_data::channelPoints(const h8v2_sample& s, std::size_t index, std::int32_t c) {
    if (writer.failed())
        return nullptr;
    if (!s.channelData[c].empty())
        return s.channelData[c].data();
    // The size test also stops a sample whose second channel alone is empty, when it is longer
    // than the buffer made for the others.
    if (!source || static_cast<std::size_t>(s.frames) > points.size()) {
        writer.fail("a sample's points are missing");
        return nullptr;
    }
    if (s.frames > 0 && !source->read(index, c, points.data(), s.frames)) {
        writer.fail(source->why());
        return nullptr;
    }
    // The buffer is shared, so these points last only until the next call that reads from the
    // source.
    return points.data();
}

void sf_data::writePresets() {
    writer.beginChunk("phdr");
    // The first zone of each preset: presets with 2 and 3 zones get 0 and 2, and the closing
    // record gets 5, which ends the last preset.
    std::uint32_t zones = 0;
    presets.forEach([&](const sf_presetHeader& p) {
        putPreset(writer, p, zones);
        zones += static_cast<std::uint32_t>(p.zones.count());
    });
    putPreset(writer, sf_presetHeader{}, zones);
    writer.endChunk();
    putZoneChunks(writer, presets, "pbag", "pmod", "pgen");
}

void sf_data::writeInstruments() {
    writer.beginChunk("inst");
    std::uint32_t zones = 0;
    for (listElement<sf_instrumentHeader>* e = instruments.head; e; e = e->next) {
        // Kept in the instrument as well as written. It counts zones over the instruments before
        // this one, in the order putZoneChunks writes their bags.
        e->item->instrumentBagIndex = static_cast<std::uint16_t>(zones);
        putInstrument(writer, *e->item);
        zones += static_cast<std::uint32_t>(e->item->zones.count());
    }
    sf_instrumentHeader terminal;
    terminal.instrumentBagIndex = static_cast<std::uint16_t>(zones);
    putInstrument(writer, terminal);
    writer.endChunk();
    putZoneChunks(writer, instruments, "ibag", "imod", "igen");
}

void sf_data::writeSampleHeaders() {
    writer.beginChunk("shdr");
    // Counted in points, not bytes, and worked out from the list alone, so the channels must have
    // been written in list order with these frame counts.
    std::uint32_t position = 0;
    std::uint16_t index = 0;
    samples.forEach([&](const h8v2_sample& s) {
        const auto frames = static_cast<std::uint32_t>(s.frames);
        for (int side = 0; side < 2; ++side) {
            sampleHeader h{};
            char text[300];
            std::snprintf(text, sizeof text, "%s(%c)", s.name, side == 0 ? 'L' : 'R');
            copyPadded(h.name, text);
            // With 1000 frames the left side covers 0 to 1000 and the right 1046 to 2046, end
            // excluded; the next sample starts at 2092.
            h.start = position + static_cast<std::uint32_t>(side) * (frames + guardPoints);
            h.end = h.start + frames;
            // Without a loop of its own a sample gets the customary points just inside it.
            h.loopStart = h.start + (s.looped() ? static_cast<std::uint32_t>(s.loopStart) : 8);
            // The sample's loop counts from its own start and the file's from the start of smpl:
            // loopEnd 900 on a right side at 1046 becomes 1946.
            h.loopEnd = s.looped() ? h.start + static_cast<std::uint32_t>(s.loopEnd) : h.end - 8;
            h.sampleRate = truncatedRate(s.sampleRate);
            h.originalPitch = s.rootKey;
            h.pitchCorrection = 0;
            // The sides point at each other by header number: the first sample's left header links
            // to 1 and its right to 0. Types 4 and 2 mark left and right.
            h.link = static_cast<std::uint16_t>(side == 0 ? index + 1 : index);
            h.type = side == 0 ? 4 : 2;
            putSampleHeader(writer, h);
        }
        position += 2 * (frames + guardPoints);
        // Two headers per sample, so the next left header has the next even number.
        index = static_cast<std::uint16_t>(index + 2);
    });
    sampleHeader terminal{};
    copyPadded(terminal.name, "EOS");
    putSampleHeader(writer, terminal);
    writer.endChunk();
}

} // namespace kelvanorix
