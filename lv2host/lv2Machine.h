#pragma once

#include "kernel/machineBody.h"
#include "kernel/machineFactory.h"
#include "lv2host/lv2Features.h"
#include "lv2host/lv2World.h"

#include <lilv/lilv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// A machine that hosts one LV2 plugin through lilv, named by its URI: instantiated at 44100 Hz
// with blocks of at most 256 frames, its control inputs as parameters (at their defaults; 0 to 1
// across each port's range), its presets as programs (in the order of their URIs; a plugin
// without presets has one program, "Default"), notes as MIDI events on its first MIDI input,
// and its first two audio outputs as the machine's signal (a mono plugin is heard on both
// sides). Every other port is connected to a buffer of its own; a port of a kind the host does
// not know, unless it is optional, refuses the load.
//
// Order of calls and threads as for every machine: one thread at a time calls it, every call
// into the plugin is made from it, and work and the note operations allocate nothing.
class lv2Machine : public machineBody {
public:
    static constexpr int blockSize = 256;
    static constexpr float defaultRate = 44100.0f;
    // MIDI's default release velocity, as the VST host sends it.
    static constexpr std::uint8_t releaseVelocity = 0x40;

    lv2Machine();
    ~lv2Machine() override;

    // uri names an installed plugin (see lv2World). A failed load says why in loadFailure():
    // no such plugin, a feature the host does not give, a port it does not know, or a plugin
    // that would not instantiate.
    bool load(const char* uri) override;
    float getParameter(int index) override;
    bool setParameter(int index, float value) override;
    bool getParameterDisplay(int index, char* text) override;
    bool noteOn(int channel, std::int8_t note, int velocity) override;
    bool noteOff(int channel) override;
    bool noteOffNote(int channel, int note) override;
    // Restores preset program (its state and port values); "Default" sets every control input
    // to its default.
    bool setProgram(int program) override;
    // LV2 plugins take their rate when they are made: the plugin is made again at rate, with
    // the state and values it had.
    bool setSampleRate(int rate) override;
    int work(machineSignal* input, int nSamples) override;
    // The current program's sound as the plugin's state in Turtle (lv2Sound.cpp): the state
    // extension's properties and the control inputs. No bank: the presets stay in the bundle.
    bool readSound(bool bank, soundState& sound) override;
    // Refused: a bank, a state that does not read, or another plugin's.
    std::string applySound(const soundState& sound) override;

    // What the plugin of uri is, without making it: 0 none installed, 1 instrument, 2 effect.
    static int probe(const char* uri);
    // What a host needs to make LV2 machines.
    static machineFactory factory();

private:
    struct port;
    struct instanceFree {
        void operator()(LilvInstance* instance) const;
    };

    bool refuse(const std::string& reason);
    bool readPorts();
    void readPresets();
    bool instantiate(float rate);
    void connectPorts();
    void queue(std::uint8_t status, int channel, int note, std::uint8_t velocity);
    void prepareSequences();
    port* portOfSymbol(const char* symbol);
    static void setPortValue(const char* symbol, void* self, const void* value, std::uint32_t size,
                             std::uint32_t type);
    static const void* portValue(const char* symbol, void* self, std::uint32_t* size,
                                 std::uint32_t* type);

    lv2World& world;
    const LilvPlugin* plugin = nullptr;
    std::vector<port> ports;
    std::vector<std::size_t> controls;  // the ports of the parameters, by parameter index
    std::vector<std::size_t> audioOuts; // the audio output ports, in their order
    std::ptrdiff_t midiIn = -1;         // the port notes go to, if any
    std::vector<lv2Node> presets;       // by program number
    std::unique_ptr<lv2Features> features;
    std::unique_ptr<LilvInstance, instanceFree> instance;
    float rate = defaultRate;
    std::array<std::uint8_t, 16> lastNote{};
    std::vector<std::uint8_t> pendingMidi; // status, note, velocity of each queued event
    std::size_t pending = 0;
    std::uint32_t sequenceType = 0;
    std::uint32_t chunkType = 0;
    std::uint32_t midiEventType = 0;
    std::uint32_t floatType = 0;
    std::uint32_t doubleType = 0;
    std::uint32_t intType = 0;
};

} // namespace kelvanorix
