/*
 * Tells Windows libraries from other files by following the PE headers, and words the refusals
 * shown to the user. The other functions that need a file's kind take it from libraryFormatOf,
 * which answers other for a file that cannot be opened or is too short, just as for one that is no
 * Windows library.
 */
#include "platform/libraryFormat.h"

#include "platform/byteOrder.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace kelvanorix {

namespace {

// The DOS header's "MZ", the place of the PE header it keeps at 0x3C, and the machine the PE
// header names after its "PE\0\0".
constexpr long peOffsetPlace = 0x3C;
constexpr std::uint16_t machineX64 = 0x8664;
constexpr std::uint16_t machineI386 = 0x014C;

struct fileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool readAt(std::FILE* file, long offset, unsigned char* bytes, std::size_t count) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

} // namespace

libraryFormat libraryFormatOf(const std::string& path) {
    const std::unique_ptr<std::FILE, fileCloser> file(std::fopen(path.c_str(), "rb"));
    // Six bytes hold the largest read, the four of the signature and the two of the machine; each
    // read starts again at the front.
    unsigned char bytes[6] = {};
    if (!file || !readAt(file.get(), 0, bytes, 2) || bytes[0] != 'M' || bytes[1] != 'Z')
        return libraryFormat::other;
    if (!readAt(file.get(), peOffsetPlace, bytes, 4))
        return libraryFormat::other;
    // The header cannot start before 0x40, as this field itself fills 0x3C to 0x3F. The upper
    // bound also keeps the cast to long in range where long has 32 bits.
    const std::uint32_t peOffset = getLittleEndian32(bytes);
    // A DOS program without a PE header, or an offset past any sensible header, is no library.
    if (peOffset < peOffsetPlace + 4 || peOffset > 0x10000000 ||
        !readAt(file.get(), static_cast<long>(peOffset), bytes, 6) || bytes[0] != 'P' ||
        bytes[1] != 'E' || bytes[2] != 0 || bytes[3] != 0)
        return libraryFormat::other;
    switch (getLittleEndian16(bytes + 4)) {
    case machineX64:
        return libraryFormat::windows64;
    case machineI386:
        return libraryFormat::windows32;
    default:
        return libraryFormat::windowsOther;
    }
}

bool foreignWindowsLibrary(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    // True for 32-bit and other-processor libraries as well, so it does not mean that the library
    // can be loaded; windowsLibraryRefusal tells that.
    return libraryFormatOf(path) != libraryFormat::other;
#endif
}

// Only library is opened; path serves for the message alone.
std::string windowsLibraryRefusal(const std::string& path, const std::string& library) {
    switch (libraryFormatOf(library)) {
    case libraryFormat::windows32:
        return "\"" + path +
               "\" is a 32-bit Windows plugin. Only 64-bit Windows plugins can be loaded so far.";
    case libraryFormat::windowsOther:
        return "\"" + path +
               "\" is a Windows plugin for a processor other than x86; it cannot be loaded.";
    case libraryFormat::windows64:
    case libraryFormat::other:
        break;
    }
    return {};
}

// Checks nothing: the caller must already know that path is a Windows plugin.
std::string windowsPluginHere(const std::string& path) {
    return "\"" + path +
           "\" is a Windows plugin, which only the Windows worker loads, under Wine; it cannot "
           "be loaded in this process.";
}

} // namespace kelvanorix
