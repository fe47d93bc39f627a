#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix {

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
