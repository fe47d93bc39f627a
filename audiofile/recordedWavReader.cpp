/*
 * Walks the chunks in order, keeps the layout from the format chunk, and on reaching the data
 * chunk converts it block by block into the sample's channels and stops there. The format must
 * therefore come before the data. Each refusal sets the error text and returns false, and the
 * owning pointer closes the file on every path.
 */
#include "audiofile/recordedWavReader.h"

#include "platform/byteOrder.h"
#include "platform/filePosition.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace kelvanorix {

namespace {

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;

struct fileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using openFile = std::unique_ptr<std::FILE, fileCloser>;

// The format fields that conversion needs. The zeros it starts with are refused by readable.
struct pcmLayout {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

bool readExactly(std::FILE* file, void* bytes, std::size_t count) {
    return std::fread(bytes, 1, count, file) == count;
}

// One point of the file, as a float in -1..+1.
float pointAt(const unsigned char* bytes, const pcmLayout& layout) {
    // Float points pass through as stored, neither scaled nor clamped.
    if (layout.tag == formatFloat)
        return floatFromBits(getLittleEndian32(bytes));
    // -32768 becomes exactly -1, while 32767 stays just under +1.
    if (layout.bits == 16)
        return static_cast<float>(static_cast<std::int16_t>(getLittleEndian16(bytes))) / 32768.0f;
    // 24 bits: placed in the top of a 32-bit value, so the sign comes along.
    const auto value =
        static_cast<std::int32_t>((std::uint32_t{bytes[0]} << 8) | (std::uint32_t{bytes[1]} << 16) |
                                  (std::uint32_t{bytes[2]} << 24));
    // Bytes 00 00 40 become 0x40000000, which gives 0.5; 00 00 80 gives -1.
    return static_cast<float>(value) / 2147483648.0f;
}

// Admits just the layouts pointAt can decode. It also rules out zero channels or bits, so the
// frame size load divides by is never zero.
bool readable(const pcmLayout& layout) {
    const bool integer = layout.tag == formatPcm && (layout.bits == 16 || layout.bits == 24);
    const bool floating = layout.tag == formatFloat && layout.bits == 32;
    return (integer || floating) && (layout.channels == 1 || layout.channels == 2) &&
           layout.rate > 0;
}

} // namespace

bool recordedWavReader::load(const std::string& fileName, h8v2_sample* sample) {
    const openFile file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        setError("cannot open the file");
        return false;
    }
    unsigned char header[12] = {};
    if (!readExactly(file.get(), header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        setError("not a WAV file");
        return false;
    }
    // Nothing is taken past the file's end, whatever the RIFF size says.
    std::int64_t fileEnd = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        fileEnd = filePosition(file.get());
    // Measuring the length moved the position to the end, so it goes back to the first chunk at
    // byte 12.
    if (fileEnd < 0 || !seekFile(file.get(), sizeof header)) {
        setError("cannot read the file");
        return false;
    }
    // The RIFF size leaves out the 8 bytes of its own id and size: a stored 36 means the file ends
    // at 44. The 64-bit sum cannot wrap.
    const std::int64_t riffEnd = std::min(fileEnd, 8 + std::int64_t{getLittleEndian32(header + 4)});
    pcmLayout layout;
    bool formatSeen = false;
    for (std::int64_t at = 12; at + 8 <= riffEnd;) {
        unsigned char chunk[8] = {};
        if (!readExactly(file.get(), chunk, sizeof chunk))
            break;
        const std::int64_t size = getLittleEndian32(chunk + 4);
        // Chunks start on even offsets, so an odd body is followed by a pad byte: a 5-byte chunk
        // at 12 puts the next at 26.
        const std::int64_t next = at + 8 + size + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char body[16] = {};
            if (size < 16 || !readExactly(file.get(), body, sizeof body)) {
                setError("its format chunk is cut short");
                return false;
            }
            // The byte rate and block align at offsets 8 to 13 are passed over; the frame size is
            // worked out from channels and bits instead.
            layout = {getLittleEndian16(body), getLittleEndian16(body + 2),
                      getLittleEndian32(body + 4), getLittleEndian16(body + 14)};
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen || !readable(layout)) {
                setError("its samples are in a format Kelvanorix does not read back");
                return false;
            }
            // Checked before setSize, so an overstated length is refused before anything is
            // allocated for it.
            if (at + 8 + size > fileEnd) {
                setError("its data is cut short");
                return false;
            }
            const std::int64_t frameBytes = std::int64_t{layout.channels} * (layout.bits / 8);
            // Bytes short of a whole frame are dropped: 10 bytes of 16-bit stereo make 2 frames.
            const std::int64_t frames = size / frameBytes;
            // Leaves room for the guard frames, so that frames plus guard still fits 32 bits.
            if (frames > std::numeric_limits<std::int32_t>::max() - h8v2_sample::guardFrames ||
                !sample->setSize(layout.channels, static_cast<std::int32_t>(frames))) {
                setError("it is too long to read back");
                return false;
            }
            std::vector<unsigned char> block(static_cast<std::size_t>(frameBytes) * 4096);
            for (std::int64_t done = 0; done < frames;) {
                const std::int64_t count = std::min<std::int64_t>(4096, frames - done);
                if (!readExactly(file.get(), block.data(),
                                 static_cast<std::size_t>(count * frameBytes))) {
                    // Clears the blocks already converted, so a failed load leaves no half-filled
                    // sample.
                    sample->reset();
                    setError("its data is cut short");
                    return false;
                }
                for (std::int64_t f = 0; f < count; ++f)
                    for (int c = 0; c < layout.channels; ++c)
                        sample->channelData[c][static_cast<std::size_t>(done + f)] =
                            pointAt(block.data() + f * frameBytes + c * (layout.bits / 8), layout);
                done += count;
            }
            sample->sampleRate = static_cast<float>(layout.rate);
            return true;
        }
        // Seeks from the file's start, so the bytes of a format body beyond the first 16 are
        // skipped too.
        if (!seekFile(file.get(), next))
            break;
        at = next;
    }
    setError("it holds no samples");
    return false;
}

} // namespace kelvanorix
