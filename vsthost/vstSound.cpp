// A VST 2 plugin's sound: its chunk, or its parameters and program names.

#include "platform/fixedText.h"
#include "vsthost/vstMachine.h"

#include <cstring>

namespace kelvanorix {

using namespace vst;

namespace {

// Counted in the buffer only, not in the size the plugin is told.
constexpr std::size_t chunkGuard = 16;

} // namespace

bool vstMachine::keepsChunks() const {
    return effect && (effect->flags & effFlagsProgramChunks) != 0;
}

bool vstMachine::chunkOf(bool bank, std::vector<unsigned char>& chunk) {
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, bank ? 0 : 1, 0, &data);
    // Negative sizes must stop here: the cast below would turn -1 into a huge unsigned number.
    if (!data || size <= 0) {
        soundError = "the plugin gave no sound (its chunk was empty)";
        return false;
    }
    // Its size is the plugin's word: past the limit nothing is copied.
    if (static_cast<std::size_t>(size) > largestSoundBytes) {
        soundError = soundTooLargeText();
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Copied at once, since data points into memory the plugin manages and later calls may change
    // it.
    chunk.assign(bytes, bytes + size);
    return true;
}

// Reads whichever program the plugin is on, so a caller that wants another selects it first.
// Values are stored by parameter index, the order in which applyProgramSound sets them again.
programSound vstMachine::currentProgramSound() {
    programSound sound;
    char text[256] = {};
    dispatch(effGetProgramName, 0, 0, text);
    // Ends the text even when the plugin filled the whole buffer.
    text[sizeof text - 1] = '\0';
    sound.name = text;
    for (int i = 0; i < nParams; ++i)
        sound.parameters.push_back(effect->getParameter(effect, i));
    return sound;
}

bool vstMachine::readSound(bool bank, soundState& sound) {
    soundError.clear();
    if (!effect)
        return false;
    sound = soundState{};
    sound.bank = bank;
    sound.pluginId = effect->uniqueID;
    sound.pluginVersion = effect->version;
    sound.parameterCount = nParams;
    sound.currentProgram = currentProgram;
    sound.programCount = nPrograms;
    if (keepsChunks()) {
        sound.opaque = true;
        if (!chunkOf(bank, sound.chunk))
            return false;
        // The chunk is opaque, so the program's name travels beside it; the parameters read along
        // with it are dropped. A bank's chunk leaves programs empty.
        if (!bank)
            sound.programs.push_back({currentProgramSound().name, {}});
        return true;
    }
    // With a single program there is nothing to switch between, so even a bank is read without
    // selecting.
    if (!bank || nPrograms <= 1) {
        sound.programs.push_back(currentProgramSound());
        return true;
    }
    // Selects through dispatch, leaving currentProgram untouched so that it can be restored
    // afterwards: with three programs and currentProgram 1, the plugin goes through 0, 1, 2 and
    // back to 1.
    for (int p = 0; p < nPrograms; ++p) {
        dispatch(effSetProgram, 0, p);
        sound.programs.push_back(currentProgramSound());
    }
    dispatch(effSetProgram, 0, currentProgram);
    return true;
}

void vstMachine::applyProgramSound(const programSound& sound, int program) {
    // A number outside the list skips only our copy of the name; the plugin still gets the name
    // and parameters.
    if (program >= 0 && program < nPrograms)
        copyTerminated(programNames[static_cast<std::size_t>(program)].data(),
                       programNames[static_cast<std::size_t>(program)].size(), sound.name.c_str());
    dispatch(effBeginSetProgram);
    char text[25] = {}; // program names are 24 characters at most
    copyTerminated(text, sizeof text, sound.name.c_str());
    dispatch(effSetProgramName, 0, 0, text);
    // Indexes without a check: applySound has already made sure that each program holds exactly
    // nParams values.
    for (int i = 0; i < nParams; ++i)
        effect->setParameter(effect, i, sound.parameters[static_cast<std::size_t>(i)]);
    dispatch(effEndSetProgram);
}

std::string vstMachine::applyChunk(const soundState& sound) {
    if (!keepsChunks())
        return "The sound is the plugin's own data, but this plugin keeps none: it is another "
               "plugin's.";
    VstPatchChunkInfo info{};
    info.version = 1;
    info.pluginUniqueID = sound.pluginId;
    info.pluginVersion = sound.pluginVersion;
    info.numElements = sound.bank ? nPrograms : nParams;
    // Asked before effBeginSetProgram, so a refusal leaves no begin without its end. Any answer
    // but -1 goes ahead, including the 0 of a plugin that does not know the opcode.
    if (dispatch(sound.bank ? effBeginLoadBank : effBeginLoadProgram, 0, 0, &info) == -1)
        return "The plugin refused the sound.";
    // The plugin may keep the pointer it is given only for the call; it copies what it needs.
    // Zeros follow the data: plugins that keep text (amsynth) read it as a C string, past the
    // size they gave for it.
    std::vector<unsigned char> data = sound.chunk;
    data.resize(sound.chunk.size() + chunkGuard, 0);
    dispatch(effBeginSetProgram);
    // The size is the chunk's own, without the guard: 100 bytes of sound sit in a buffer of 116,
    // and the plugin is told 100.
    dispatch(effSetChunk, sound.bank ? 0 : 1, static_cast<VstIntPtr>(sound.chunk.size()),
             data.data());
    dispatch(effEndSetProgram);
    return {};
}

std::string vstMachine::applySound(const soundState& sound) {
    if (!effect)
        return "No plugin is loaded.";
    if (sound.opaque)
        return applyChunk(sound);
    // Every program is checked before the first is set, so a wrong count late in a bank leaves the
    // plugin as it was.
    for (const programSound& program : sound.programs)
        if (program.parameters.size() != static_cast<std::size_t>(nParams))
            return "The sound sets " + std::to_string(program.parameters.size()) +
                   " parameters; the plugin has " + std::to_string(nParams) + ".";
    if (!sound.bank) {
        if (!sound.programs.empty())
            applyProgramSound(sound.programs.front(), currentProgram);
        return {};
    }
    // Stops at the shorter of the two lists: 128 programs for a plugin with 64 fill 0 to 63 and
    // the rest are ignored, while 16 leave the plugin's programs from 16 on unchanged.
    for (std::size_t p = 0; p < sound.programs.size() && p < static_cast<std::size_t>(nPrograms);
         ++p) {
        dispatch(effSetProgram, 0, static_cast<VstIntPtr>(p));
        applyProgramSound(sound.programs[p], static_cast<int>(p));
    }
    // Returns the plugin to the program it was on, which currentProgram has named throughout the
    // loop.
    dispatch(effSetProgram, 0, currentProgram);
    return {};
}

} // namespace kelvanorix
