#pragma once

#include "kernel/heldNotes.h"
#include "kernel/machineBody.h"
#include "kernel/machineFactory.h"
#include "vst3host/vst3Interface.h"
#include "vst3host/vst3Objects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

class vst3Module;

// A machine that hosts one audio class of a VST3 module: its component and its controller (one
// object, or two connected through their connection points), set up for offline processing at
// 44100 Hz in blocks of 1 to 256 frames, its main output stereo where it takes that (a mono one
// heard on both sides; every other bus has buffers of its own), notes as events of its first
// event input with sample offsets and note IDs, its controller's parameters as the machine's
// (their normalised values), sent to the processor in the next block's changes, and its root
// unit's program list as its programs (chosen through the list's program-change parameter; one
// "Default" without one). Its sound is the component's state and the controller's.
//
// Order of calls and threads as for every machine: one thread at a time calls it, and every call
// into the plugin is made from it. The controller's edits (from its editor) reach the processor
// in the next block; a restart it asks for is done before it. work and the note operations
// allocate nothing.
class vst3Machine : public machineBody {
public:
    static constexpr int blockSize = 256;
    static constexpr int mostEvents = 64;
    static constexpr double defaultRate = 44100.0;

    // The machine of the class id (its ID or its name) of the module it loads; with id empty,
    // the module's one instrument (see chosenPlugin).
    explicit vst3Machine(std::string id = {});
    ~vst3Machine() override;

    // path names a .vst3 bundle or the library in it. A failed load says why in loadFailure().
    bool load(const char* path) override;
    float getParameter(int index) override;
    bool setParameter(int index, float value) override;
    bool getParameterDisplay(int index, char* text) override;
    bool noteOn(int channel, std::int8_t note, int velocity) override;
    bool noteOff(int channel) override;
    bool noteOffNote(int channel, int note) override;
    bool setProgram(int program) override;
    bool setSampleRate(int rate) override;
    int work(machineSignal* input, int nSamples) override;
    // The blocks whose process did not answer kResultOk.
    long long failedBlocks() const override { return failed; }
    // The component's state and the controller's (vst3Sound.cpp); no bank.
    bool readSound(bool bank, soundState& sound) override;
    std::string applySound(const soundState& sound) override;

    // The controller's view (IPlugView), embedded (X11 or Win32), resizable where it says so.
    bool hasEditor() const override;
    std::string openEditor(void* parent, int& width, int& height) override;
    void idleEditor() override;
    void closeEditor() override;

    // What the bundle at path is, without making any plugin: 0 none, 1 it holds an instrument,
    // 2 only effects.
    static int probe(const char* path);
    static machineFactory factory(const std::string& id);

    // The class ID of the plugin loaded (32 hexadecimal digits).
    const std::string& classId() const { return chosenId; }

private:
    struct bus {
        std::vector<float> samples; // channel after channel
        std::vector<float*> channels;
    };

    bool refuse(const std::string& reason);
    void release();
    bool makeController();
    bool readBuses();
    void readParameters();
    void readPrograms();
    bool start();
    void stop();
    void serveRestart();
    void queueNote(bool on, int channel, int note, int velocity, std::int32_t id);
    void edited(vst3::ParamID id, vst3::ParamValue value);
    int parameterOf(vst3::ParamID id) const;
    void passComponentState();
    void runBlock(int nSamples);
    // Hands the processor the parameter changes waiting for the next block at once (before the
    // component's state is read).
    void flushParameters();

    std::string requestedId;
    std::string chosenId;
    std::shared_ptr<vst3Module> module;
    hostContext context;
    componentHandler handler;
    plugFrame frame;
    comPtr<vst3::IComponent> component;
    comPtr<vst3::IAudioProcessor> processor;
    comPtr<vst3::IEditController> controller;
    comPtr<vst3::IConnectionPoint> componentPoint, controllerPoint;
    comPtr<vst3::IPlugView> view;
    bool componentReady = false;
    bool separateController = false;
    bool controllerReady = false;
    bool hasView = false; // its controller makes an editor's view
    bool active = false;
    bool processing = false;
    double rate = defaultRate;
    std::int64_t framesPlayed = 0;
    long long failed = 0; // blocks

    std::vector<bus> inBuses, outBuses;
    std::vector<vst3::AudioBusBuffers> inBuffers, outBuffers;
    bool takesEvents = false;

    std::vector<vst3::ParamID> parameterIds;
    vst3::ParamID programParameter = 0;
    bool hasProgramParameter = false;
    parameterChanges inChanges{0};
    parameterChanges outChanges{0};
    eventList inEvents{mostEvents};
    eventList outEvents{mostEvents};
    vst3::ProcessContext timing{};
    vst3::ProcessData block{};
    heldNotes held;
};

} // namespace kelvanorix
