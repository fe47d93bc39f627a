#pragma once

#include "claphost/clapHost.h"
#include "claphost/clapInterface.h"
#include "claphost/clapPresets.h"
#include "kernel/heldNotes.h"
#include "kernel/machineBody.h"
#include "kernel/machineFactory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

class clapModule;

// A machine that hosts one plugin of a CLAP file: made, initialised, activated at 44100 Hz with
// blocks of 1 to 256 frames and processing from its load on. Its audio ports are asked (mono and
// stereo; the main output, else the first, is the machine's signal, a mono one heard on both
// sides; every other port gets buffers of its own), notes go to its first note input as CLAP
// note events with note IDs (as MIDI where that is the only dialect the port takes), its
// parameters are the params extension's (0 to 1 across each one's range, sent as events in the
// next block), and its state (the state extension) is its sound. Its programs are the presets its
// preset providers declare for it (preset-discovery), loaded through its preset-load extension;
// without them it has one program, "Default".
//
// Order of calls and threads as for every machine: one thread at a time calls it, and it is the
// plugin's main thread and its audio thread alike. What the plugin asks of its host (a restart,
// a callback on the main thread) is done before the next block. work and the note operations
// allocate nothing.
class clapMachine : public machineBody {
public:
    static constexpr int blockSize = 256;
    static constexpr int mostNotes = 64;
    static constexpr float defaultRate = 44100.0f;

    // The machine of the plugin of id in the file it loads; with id empty, the file's one
    // instrument (see chosenPlugin).
    explicit clapMachine(std::string id = {});
    ~clapMachine() override;

    // path names a .clap file. A failed load says why in loadFailure().
    bool load(const char* path) override;
    float getParameter(int index) override;
    bool setParameter(int index, float value) override;
    bool getParameterDisplay(int index, char* text) override;
    bool noteOn(int channel, std::int8_t note, int velocity) override;
    bool noteOff(int channel) override;
    bool noteOffNote(int channel, int note) override;
    bool setProgram(int program) override;
    // Deactivates the plugin and activates it again at rate.
    bool setSampleRate(int rate) override;
    int work(machineSignal* input, int nSamples) override;
    // The blocks whose process answered CLAP_PROCESS_ERROR.
    long long failedBlocks() const override { return failed; }
    // The plugin's state, as its own data; no bank.
    bool readSound(bool bank, soundState& sound) override;
    // Refused: a bank, a sound that is not a CLAP state, or one the plugin will not load.
    std::string applySound(const soundState& sound) override;

    // The gui extension, embedded (X11 or Win32): its timers and file descriptors are served
    // while it idles.
    bool hasEditor() const override;
    std::string openEditor(void* parent, int& width, int& height) override;
    void idleEditor() override;
    void closeEditor() override;

    // What the file at path is, without making any plugin: 0 none, 1 it holds an instrument,
    // 2 only effects.
    static int probe(const char* path);
    // What a host needs to make machines of the plugin of id.
    static machineFactory factory(const std::string& id);

private:
    union event {
        clap::eventHeader header;
        clap::eventNote note;
        clap::eventMidiRecord midi;
    };
    struct parameterPort {
        clap::clap_id id = 0;
        double minimum = 0.0;
        double maximum = 1.0;
        bool stepped = false;
        bool pending = false; // a value waits for the next block
        double value = 0.0;   // plain
    };
    struct port {
        std::vector<float> samples; // channel after channel
        std::vector<float*> channels;
    };

    bool refuse(const std::string& reason);
    void release();
    void readExtensions();
    bool readAudioPorts();
    void readNotePorts();
    void readParameters();
    void readPresets();
    bool start(double at);
    void stop();
    void serveRequests();
    void queueNote(bool on, int channel, int note, int velocity, std::int32_t id);
    void collectEvents(bool withNotes);
    // Hands the plugin the parameter values waiting for the next block at once (params flush).
    void flushParameters();
    static std::uint32_t eventCount(const clap::inputEvents* list);
    static const clap::eventHeader* eventAt(const clap::inputEvents* list, std::uint32_t index);
    double normalised(const parameterPort& p, double plain) const;

    std::string pluginId;
    std::shared_ptr<clapModule> module;
    clapHost hostSide;
    const clap::plugin* instance = nullptr;
    bool initialised = false;
    bool active = false;
    bool processing = false;
    bool editing = false;
    double rate = defaultRate;
    std::int64_t steadyTime = 0;
    long long failed = 0; // blocks

    const clap::pluginParams* paramsExt = nullptr;
    const clap::pluginState* stateExt = nullptr;
    const clap::pluginAudioPorts* audioPortsExt = nullptr;
    const clap::pluginNotePorts* notePortsExt = nullptr;
    const clap::pluginGui* guiExt = nullptr;
    const clap::pluginPresetLoad* presetLoadExt = nullptr;
    const clap::pluginTimerSupport* timerExt = nullptr;
    const clap::pluginPosixFdSupport* fdExt = nullptr;
    const char* guiApi = nullptr;

    std::vector<port> inPorts, outPorts;
    std::vector<clap::audioBuffer> inBuffers, outBuffers;
    std::size_t mainOut = 0;
    bool takesNotes = false;
    bool midiOnly = false; // its note port takes MIDI and not CLAP's own events
    std::int16_t notePort = 0;

    std::vector<clapPreset> presets; // by program number
    std::vector<parameterPort> ports;
    std::vector<clap::eventParamValueRecord> parameterEvents; // one per parameter, at most
    std::array<event, mostNotes> notes{};
    std::size_t noteCount = 0;
    std::vector<const clap::eventHeader*> blockEvents; // those of the next block, in order
    clap::inputEvents inEvents{};
    clap::outputEvents outEvents{};
    heldNotes held;
};

} // namespace kelvanorix
