#include "record/soundFile.h"

#include "kernel/machineBody.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "platform/systemError.h"
#include "platform/temporaryFile.h"
#include "vst3host/vst3PresetFile.h"
#include "vsthost/vstPresetFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace kelvanorix {

namespace {

using fileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A sound's file as its plugin's kind keeps it: a VST3 preset file for a VST3 plugin's, else a
// VST 2 preset file (which other kinds' states travel in as chunks).
std::vector<unsigned char> presetBytes(const soundState& sound) {
    return sound.classId.empty() ? vstPresetFile::write(sound) : vst3PresetFile::write(sound);
}

} // namespace

std::string readPresetFile(const std::string& path, std::optional<soundState>& sound) {
    const fileHandle file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return systemErrorText(errno);
    const std::string tooLarge =
        "it is larger than any preset file (" + std::to_string(largestSoundBytes >> 20) + " MiB)";
    // By its size first, so that a file too large is not read; a file that grows while it is
    // read stops at the limit all the same.
    std::error_code unknown;
    if (const std::uintmax_t size = std::filesystem::file_size(path, unknown);
        !unknown && size > largestSoundBytes)
        return tooLarge;
    std::string bytes;
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        if (bytes.size() + n > largestSoundBytes)
            return tooLarge;
        bytes.append(block, n);
    }
    if (std::ferror(file.get()))
        return systemErrorText(errno);
    std::string error;
    sound = vst3PresetFile::looksLikeOne(bytes) ? vst3PresetFile::read(bytes, error)
                                                : vstPresetFile::read(bytes, error);
    return error;
}

std::string copySoundFile(const std::string& path, const machineBody& machine, bool ignoreId,
                          std::optional<soundState>& sound, std::unique_ptr<temporaryFile>& copy) {
    if (std::string error = readPresetFile(path, sound); !error.empty())
        return error;
    if (sound->pluginId != machine.uniqueId && !ignoreId)
        return sound->classId.empty()
                   ? "it is for the plugin with ID " + vstPresetFile::idText(sound->pluginId) +
                         ", and this plugin's ID is " + vstPresetFile::idText(machine.uniqueId)
                   : "it is for another plugin (of the class " + sound->classId + ")";
    copy = std::make_unique<temporaryFile>();
    const std::vector<unsigned char> bytes = presetBytes(*sound);
    if (!copy->isOpen() ||
        std::fwrite(bytes.data(), 1, bytes.size(), copy->stream()) != bytes.size() ||
        std::fflush(copy->stream()) != 0)
        return "no copy of it could be written to \"" + copy->path() + "\"";
    return {};
}

std::string writeSound(machineBody& machine, bool bank, const std::string& path) {
    soundState sound;
    if (!machine.readSound(bank, sound))
        return machine.soundFailure().empty() ? "the plugin gives no sound to save"
                                              : machine.soundFailure();
    const std::vector<unsigned char> bytes = presetBytes(sound);
    // The plugin's sound is within the limit; the file's own fields may take it past.
    if (bytes.size() > largestSoundBytes)
        return soundTooLargeText();
    const std::filesystem::path target(path);
    return writeStaged(target.parent_path().empty() ? "." : target.parent_path().string(),
                       target.filename().string(), std::string(bytes.begin(), bytes.end()));
}

} // namespace kelvanorix
