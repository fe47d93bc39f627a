// Feeds arbitrary bytes to the preset file readers, VST 2's and VST3's, as a sound file is read:
// by what its first bytes say. Any crash, overflow or undefined behaviour is a finding, and so is
// a sound that the writer cannot give back as the reader read it.

#include "vst3host/vst3PresetFile.h"
#include "vsthost/vstPresetFile.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace kelvanorix;

namespace {

std::optional<soundState> readEither(std::string_view bytes, std::string& error) {
    return vst3PresetFile::looksLikeOne(bytes) ? vst3PresetFile::read(bytes, error)
                                               : vstPresetFile::read(bytes, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const std::optional<soundState> sound =
        readEither(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!sound)
        return 0;
    const std::vector<unsigned char> written =
        sound->classId.empty() ? vstPresetFile::write(*sound) : vst3PresetFile::write(*sound);
    std::string again;
    const std::optional<soundState> reread = readEither(
        std::string_view(reinterpret_cast<const char*>(written.data()), written.size()), again);
    if (!reread || reread->chunk != sound->chunk ||
        reread->controllerChunk != sound->controllerChunk)
        __builtin_trap();
    return 0;
}
