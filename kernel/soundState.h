#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix {

// The largest sound kept, as a preset file is written and as one is read: what we write we can
// read back, and what a plugin reports or asks for past it is refused before it is copied, so
// that no plugin makes the host take more memory than this for a sound. No real plugin's sound
// comes near it. The preset files' 32-bit sizes hold it.
constexpr std::size_t largestSoundBytes = 256u * 1024 * 1024;
// Why a sound past largestSoundBytes is not kept, for the user.
inline std::string soundTooLargeText() {
    return "the plugin's sound is larger than a preset file may be (" +
           std::to_string(largestSoundBytes >> 20) + " MiB)";
}

// One program's sound as the plugin gave it: every parameter (0 to 1) and the program's name,
// unless the plugin keeps its sound as data of its own (a chunk), which the host carries
// unread.
struct programSound {
    std::string name;
    std::vector<float> parameters;
};

// A plugin's sound, as a preset file holds it: one program, or a bank of every program. A plugin
// that keeps chunks gives one chunk, of the program or of the whole bank; any other gives its
// parameters, for one program or for each.
struct soundState {
    bool bank = false;
    std::int32_t pluginId = 0;
    std::int32_t pluginVersion = 0;
    std::int32_t parameterCount = 0; // as the plugin declared it
    bool opaque = false;             // the plugin's own data (chunk), not parameters
    std::vector<unsigned char> chunk;
    // A VST3 plugin's: its controller's state beside its component's (chunk), and the class ID
    // its preset files name it by (32 hexadecimal digits); both empty for any other plugin.
    std::vector<unsigned char> controllerChunk;
    std::string classId;
    // Without a chunk: one program, or each program of a bank. With one: a program file keeps
    // its name here.
    std::vector<programSound> programs;
    std::int32_t programCount = 0;   // of a bank, as the plugin counts them
    std::int32_t currentProgram = 0; // of a bank
};

} // namespace kelvanorix
