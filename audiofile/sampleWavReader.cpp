/*
 * Checks the RIFF header, then walks the chunks and hands format and data bodies to their own
 * methods, whose answer tells the walk whether to go on. The format has to be met before the data,
 * since decoding and sizing rely on it. The open file, the current chunk's id and size and the
 * parsed format are members shared by these steps, so one reader loads one file at a time. The
 * header fields remain readable after load.
 */
#include "audiofile/sampleWavReader.h"

#include "platform/byteOrder.h"
#include "platform/diagnostics.h"
#include "platform/userMessage.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace kelvanorix {

namespace {

// Up to and including cbSize. A 16-byte body has no such field, and the zeroed buffer then makes
// it 0.
constexpr std::size_t keptFormatBytes = 18;
constexpr std::uint32_t largestFormatChunk = 20;
constexpr std::uint32_t smallestFormatChunk = 16;

// format must contain a single %lld to match the argument. Text beyond 63 characters is cut.
std::string formatted(const char* format, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// b must hold all 18 bytes, even when the chunk was shorter.
waveFormat parseFormat(const unsigned char* b) {
    waveFormat f;
    f.wFormatTag = getLittleEndian16(b);
    f.nChannels = getLittleEndian16(b + 2);
    f.nSamplesPerSec = getLittleEndian32(b + 4);
    f.nAvgBytesPerSec = getLittleEndian32(b + 8);
    f.nBlockAlign = getLittleEndian16(b + 12);
    f.wBitsPerSample = getLittleEndian16(b + 14);
    f.cbSize = getLittleEndian16(b + 16);
    return f;
}

} // namespace

sampleWavReader::~sampleWavReader() {
    closeFile();
}

// Clearing the pointer lets the destructor call this again after load has closed the file.
void sampleWavReader::closeFile() {
    if (file)
        std::fclose(file);
    file = nullptr;
}

bool sampleWavReader::load(const std::string& fileName, h8v2_sample* sample) {
    // Refused before the file is opened, with the error text left as it was.
    if (!sample)
        return false;
    file = std::fopen(fileName.c_str(), "rb");
    if (!file) {
        setError("File not found!");
        return false;
    }
    unsigned char header[12];
    const bool isWave = std::fread(header, 1, 12, file) == 12 &&
                        std::memcmp(header, "RIFF", 4) == 0 &&
                        std::memcmp(header + 8, "WAVE", 4) == 0;
    if (!isWave) {
        closeFile();
        setError("It isn't a WAV file!");
        return false;
    }
    std::memcpy(riffId, header, 4);
    riffSize = getLittleEndian32(header + 4);
    std::memcpy(formType, header + 8, 4);
    const bool walked = walk(*sample);
    // Closed before the result is looked at, so success and failure both release the file.
    closeFile();
    if (!walked)
        return false;
    sample->rootKey = 0;
    // Without a format chunk the sample keeps the rate it came with.
    if (formatSeen)
        sample->sampleRate = static_cast<float>(format.nSamplesPerSec);
    userMessage(formatted("%lld size", sample->frames), "");
    diagnostic("wgralem sampla!\n");
    return true;
}

// Walks the chunks from file offset 12. The walk ends at the RIFF size, at the end of the file,
// or where a chunk size would carry it past what 32 bits can count.
bool sampleWavReader::walk(h8v2_sample& sample) {
    format = waveFormat{};
    formatSeen = false;
    // Counted from file offset 8, as the RIFF size is, so it starts just past the form type and
    // the file offset is walkPos + 8. A 16-byte format chunk moves it from 4 to 28, and the next
    // header is read at 36.
    std::uint64_t walkPos = 4;
    while (walkPos < riffSize) {
        unsigned char chunkHeader[8];
        if (std::fread(chunkHeader, 1, 8, file) != 8)
            break;
        std::memcpy(chunkId, chunkHeader, 4);
        chunkSize = getLittleEndian32(chunkHeader + 4);
        step next = step::next;
        if (std::memcmp(chunkId, "fmt ", 4) == 0)
            next = readFormat();
        else if (std::memcmp(chunkId, "data", 4) == 0)
            next = readData(sample);
        if (next == step::failed)
            return false;
        walkPos += static_cast<std::uint64_t>(chunkSize) + 8;
        // Rounds up to the even offset where the next chunk starts: a 5-byte chunk from 4 gives
        // 17, then 18.
        walkPos += walkPos % 2;
        // The seek is absolute, so it doesn't matter how much of a body was read. Ending here is
        // no failure; what was loaded so far stands.
        if (next == step::stop || walkPos > std::numeric_limits<std::uint32_t>::max() ||
            std::fseek(file, static_cast<long>(walkPos + 8), SEEK_SET) != 0)
            break;
    }
    return true;
}

sampleWavReader::step sampleWavReader::readFormat() {
    formatSeen = true;
    // Shorter than the 16 bytes every PCM header has, or cut off by the end of the file: the
    // rate and sample size would be guesses.
    unsigned char body[keptFormatBytes] = {};
    // Of the at most 20 bytes accepted, those past 18 are left for the walk's seek to skip.
    const std::size_t kept = std::min<std::size_t>(chunkSize, keptFormatBytes);
    if (chunkSize > largestFormatChunk || chunkSize < smallestFormatChunk ||
        std::fread(body, 1, kept, file) != kept) {
        setError("unknown format header!");
        return step::failed;
    }
    format = parseFormat(body);
    // Tag 1 is integer PCM, the only coding readSamples can convert.
    if (format.wFormatTag != 1) {
        diagnostic("format not %x\n", format.wFormatTag);
        setError("format not supported!");
        return step::failed;
    }
    diagnostic("Format:            %d\n", format.wFormatTag);
    diagnostic("Channels:          %d\n", format.nChannels);
    diagnostic("Samples per sec:   %d\n", static_cast<int>(format.nSamplesPerSec));
    diagnostic("Avg bytes per sec: %d\n", static_cast<int>(format.nAvgBytesPerSec));
    diagnostic("Block align:       %d\n", format.nBlockAlign);
    diagnostic("Bits per sample:   %d\n", format.wBitsPerSample);
    // Zero would make readSamples divide by zero, and a larger count would index past the sample's
    // channels.
    if (format.nChannels == 0 || format.nChannels > h8v2_sample::maxChannels) {
        setError("channel count not supported!");
        return step::failed;
    }
    return step::next;
}

sampleWavReader::step sampleWavReader::readData(h8v2_sample& sample) {
    if (!formatSeen) {
        setError("unknown RIFF format!");
        return step::failed;
    }
    userMessage(formatted("Chunk size:     %lld\n", static_cast<std::int32_t>(chunkSize)), "");
    userMessage(formatted("nChannels:      %lld\n", format.nChannels), "");
    int bytesPerSample = 0;
    if (format.wBitsPerSample == 8) {
        bytesPerSample = 1;
    } else if (format.wBitsPerSample == 16) {
        userMessage("RightFormat!", "");
        bytesPerSample = 2;
    } else {
        setError("Data format not supported!");
        return step::failed;
    }
    return readSamples(sample, bytesPerSample) ? step::next : step::failed;
}

// Reads the data chunk's whole frames, as far as the file holds them. A later data chunk
// replaces an earlier one.
bool sampleWavReader::readSamples(h8v2_sample& sample, int bytesPerSample) {
    // The position is just behind the chunk header. It is restored after the end is measured,
    // because the block reads below go on from it.
    const long position = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    // A chunk that claims 1000 bytes where 600 are left is read as 600. The clamp to 0 keeps a
    // negative difference from turning into a huge unsigned count.
    const std::uint64_t present = std::min<std::uint64_t>(
        chunkSize, static_cast<std::uint64_t>(std::max(0L, end - position)));
    // Division drops an incomplete frame: 601 bytes of 16-bit stereo give 300 points, then 150
    // frames.
    const std::uint64_t frameCount =
        present / static_cast<std::uint64_t>(bytesPerSample) / format.nChannels;
    // setSize needs a sample without channel data, so an earlier chunk's frames are released
    // first.
    if (!sample.channelData[0].empty())
        sample.reset();
    if (frameCount > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        !sample.setSize(format.nChannels, static_cast<std::int32_t>(frameCount))) {
        sample.reset();
        setError("not enought memory!");
        return false;
    }
    unsigned char block[64 * 1024];
    const std::size_t frameBytes = static_cast<std::size_t>(bytesPerSample) * format.nChannels;
    // Whole frames only, so none is split between two blocks: 16384 for 16-bit stereo.
    const std::size_t framesPerBlock = sizeof block / frameBytes;
    for (std::int32_t f = 0; f < sample.frames;) {
        const std::size_t n =
            std::min<std::size_t>(framesPerBlock, static_cast<std::size_t>(sample.frames - f));
        if (std::fread(block, 1, n * frameBytes, file) != n * frameBytes)
            break; // the file shrank under us; the rest stays silent
        const unsigned char* b = block;
        // Channels are interleaved, so b moves on one point per channel and f one per frame. 8-bit
        // points are unsigned around 128, so 0 gives -1 and 255 gives 0.9921875. 16-bit points are
        // signed, and their factor lies slightly under 1/32768, so -32768 ends just inside -1.
        for (std::size_t i = 0; i < n; ++i, ++f)
            for (int c = 0; c < format.nChannels; ++c, b += bytesPerSample)
                sample.channelData[c][static_cast<std::size_t>(f)] =
                    bytesPerSample == 1
                        ? static_cast<float>((b[0] - 128) * 0.0078125)
                        : static_cast<float>(static_cast<std::int16_t>(getLittleEndian16(b)) *
                                             0.0000305175);
    }
    return true;
}

} // namespace kelvanorix
