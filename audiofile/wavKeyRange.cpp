#include "audiofile/wavKeyRange.h"

#include "platform/byteOrder.h"
#include "platform/systemError.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kelvanorix {

namespace {

struct fileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

constexpr long riffHeaderBytes = 12;
constexpr long chunkHeaderBytes = 8;
// In the body of "inst": unshifted note, fine tune, gain, then the low and high note.
constexpr long lowKeyOffset = 3;

// The file's length, or -1.
long lengthOf(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

// Where the body of the "inst" chunk starts, or -1 when the file has none whole.
long findInstrument(std::FILE* file, long length) {
    unsigned char header[riffHeaderBytes];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file) != 12 ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return -1;
    for (long at = riffHeaderBytes; at + chunkHeaderBytes <= length;) {
        unsigned char chunk[chunkHeaderBytes];
        if (std::fseek(file, at, SEEK_SET) != 0 ||
            std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk)
            return -1;
        const std::uint32_t size = getLittleEndian32(chunk + 4);
        const long body = at + chunkHeaderBytes;
        if (size > static_cast<std::uint32_t>(length - body))
            return -1; // a chunk longer than what is left of the file
        if (std::memcmp(chunk, "inst", 4) == 0)
            return size >= lowKeyOffset + 2 ? body : -1;
        at = body + static_cast<long>(size) + static_cast<long>(size & 1);
    }
    return -1;
}

} // namespace

std::string rewriteKeyRange(const std::string& path, int lowKey, int highKey) {
    const std::unique_ptr<std::FILE, fileCloser> file(std::fopen(path.c_str(), "r+b"));
    if (!file)
        return systemErrorText(errno);
    const long body = findInstrument(file.get(), lengthOf(file.get()));
    if (body < 0)
        return "it holds no instrument chunk";
    const unsigned char keys[2] = {static_cast<unsigned char>(lowKey & 0x7F),
                                   static_cast<unsigned char>(highKey & 0x7F)};
    if (std::fseek(file.get(), body + lowKeyOffset, SEEK_SET) != 0 ||
        std::fwrite(keys, 1, sizeof keys, file.get()) != sizeof keys ||
        std::fflush(file.get()) != 0)
        return systemErrorText(errno);
    return "";
}

} // namespace kelvanorix
