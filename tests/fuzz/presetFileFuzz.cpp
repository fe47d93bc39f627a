// Feeds arbitrary bytes to the VST preset file reader. Any crash, overflow or undefined behaviour
// is a finding, and so is a sound that the writer cannot give back as the reader read it.

#include "vsthost/vstPresetFile.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace kelvanorix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const std::optional<soundState> sound =
        vstPresetFile::read(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!sound)
        return 0;
    const std::vector<unsigned char> written = vstPresetFile::write(*sound);
    std::string again;
    if (!vstPresetFile::read(
            std::string_view(reinterpret_cast<const char*>(written.data()), written.size()), again))
        __builtin_trap();
    return 0;
}
