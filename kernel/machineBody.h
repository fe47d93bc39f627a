#pragma once

#include "kernel/machineSignal.h"
#include "kernel/soundState.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kelvanorix {

class machineBody;

inline constexpr std::int32_t kindInstrument = 1;
inline constexpr std::int32_t kindEffect = 2;

// One end of a connection. Input records carry the source's level and balance.
struct connection {
    machineBody* machine = nullptr;
    float gain = 1.0f;
    float pan = 0.0f;
};

// One plugin parameter as the machine knows it.
struct parameter {
    float minimum = 0.0f;
    float maximum = 1.0f;
    float value = 0.0f;
    char name[64] = {};
    char label[32] = {};
};

using programName = std::array<char, 64>;

// The base of every machine: connections, parameters, program names and the block it computes.
// The defaults here are what a machine does where it does not override an operation.
class machineBody {
public:
    static constexpr int maxConnections = 256;

    machineBody() = default;
    virtual ~machineBody() = default;
    machineBody(const machineBody&) = delete;
    machineBody& operator=(const machineBody&) = delete;

    // Loads the machine's plugin; on failure loadFailure() says why.
    virtual bool load(const char* path);
    virtual parameter* getParameterInfo(int index);
    virtual float getParameter(int index);
    virtual bool setParameter(int index, float value);
    // Writes the parameter's value as text into text; the default writes "none".
    virtual bool getParameterDisplay(int index, char* text);
    virtual bool noteOn(int channel, std::int8_t note, int velocity);
    virtual bool noteOff(int channel);
    virtual bool noteOffNote(int channel, int note);
    virtual bool command(int code, int value);
    // What every kind of machine understands, whatever its own command codes: the program it
    // plays, and the sample rate it computes at (Hz). False where the machine has neither.
    virtual bool setProgram(int program);
    virtual bool setSampleRate(int rate);
    // Sets gain and pan of every input fed by the machine in sourceSlot. Always answers false.
    virtual bool setInputMix(int sourceSlot, float gain, float pan);
    // Computes the next nSamples frames into signal; input must be present.
    virtual int work(machineSignal* input, int nSamples);
    virtual bool resetWorked();
    virtual bool loadState(std::FILE* file);
    virtual bool saveState(std::FILE* file);
    // The sound the plugin makes now: its current program, or with bank every program. False
    // when the machine has none to give (the default), or the plugin failed to give it
    // (soundFailure() then says why).
    virtual bool readSound(bool bank, soundState& sound);
    // Gives the plugin sound (a program's to the current program, or a bank's); empty when it
    // took it, else why not, for the user. The default takes none.
    virtual std::string applySound(const soundState& sound);

    // The plugin's own editor, for a machine that has one (the defaults have none).
    // openEditor puts it inside parent, a native window of the system's (an X11 Window id, or an
    // HWND), and gives the size it wants: empty when it opened, else why not, for the user.
    // idleEditor lets it redraw, some 30 times a second; closeEditor takes it out before the
    // window goes. All three on the thread that opened it.
    virtual bool hasEditor() const;
    virtual std::string openEditor(void* parent, int& width, int& height);
    virtual void idleEditor();
    virtual void closeEditor();
    // The level (dBFS) below which the machine is quiet, for the flush's silent gap: a plugin's
    // -96 dBFS, an external instrument's noise floor and a margin.
    virtual double quietLevelDb() const { return -96.0; }
    // How many frames after the point the last note-off was asked at its key went up in what the
    // machine gave: an external instrument's round trip, which the note-off takes to be heard; 0
    // for a plugin, which takes it at once.
    virtual long long keyUpLagFrames() const { return 0; }
    // What the machine has to say of itself once loaded, for the user ("latency 12.4 ms, noise
    // floor -71 dBFS"); empty for most.
    virtual std::string remark() const { return {}; }
    // How many times since it loaded what the machine gives has had a gap, or slipped, for want
    // of time (an external instrument's audio system missing a cycle): a recording made over
    // one is spoiled. None for a plugin, whose time is its own.
    virtual long long dropouts() const { return 0; }
    // How many blocks since it loaded the plugin said it could not compute (a CLAP plugin's
    // CLAP_PROCESS_ERROR, a VST3 plugin's process that did not answer kResultOk): each left
    // silence where its sound should be, so a recording made over one is no recording of the
    // plugin. None for a plugin whose audio call answers nothing (VST 2, LV2).
    virtual long long failedBlocks() const { return 0; }
    // The magnitude at which what the machine gives was cut off before it came (an external
    // instrument's input at full scale); none for a plugin, whose floats go past 1.0 unharmed.
    virtual float clipLevel() const { return std::numeric_limits<float>::infinity(); }
    // The one rate the machine runs at when the host cannot choose it (an external instrument
    // runs at its audio system's); 0 for a plugin, which runs at the rate it is given.
    virtual int fixedRate() const { return 0; }

    // Called when the plugin asks for another size of its open editor; set by whoever shows it.
    std::function<void(int width, int height)> editorResized;

    bool muted = false;
    bool worked = false;
    std::int32_t kind = kindInstrument;
    std::int32_t nParams = 0;
    std::vector<parameter> params;
    std::int32_t nPrograms = 0;
    std::vector<programName> programNames;
    std::int32_t currentProgram = 0;
    std::int32_t nInputs = 0;
    std::array<connection, maxConnections> inputs{};
    std::int32_t nOutputs = 0;
    std::array<connection, maxConnections> outputs{};
    // The audio outputs the plugin declares (not the connections above): one with none makes
    // no sound to record.
    std::int32_t audioOutputs = 2;
    machineSignal signal;
    machineSignal auxSignal;
    char name[128] = {};
    char path[1024] = {};
    char filename[256] = {};
    float peak[2] = {0.0f, 0.0f};
    std::int32_t slotIndex = 0;
    // The plugin's unique ID, as its preset files name it; 0 when it has none.
    std::int32_t uniqueId = 0;

    // Why the last load failed, in a few words for the user; empty after a success.
    const std::string& loadFailure() const { return loadError; }
    // Why the last readSound failed, when the plugin was asked and failed (its call refused, its
    // sound too large); empty when it gave it, or the machine has none to give.
    const std::string& soundFailure() const { return soundError; }

protected:
    std::string loadError;
    std::string soundError;

    // Adds every usable input's block into signal (which the caller has silenced): each source
    // that has not worked in this cycle is computed first; muted sources and the machine itself
    // are left out; a negative pan lowers channel 0, a positive one channel 1; each channel is
    // limited to ±0.999 after every source.
    void mixInputs(int nSamples);

    void checkParameterIndex(int index) const;
};

} // namespace kelvanorix
