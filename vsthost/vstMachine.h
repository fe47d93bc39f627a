#pragma once

#include "kernel/machineBody.h"
#include "kernel/machineFactory.h"
#include "platform/dynamicLibrary.h"
#include "vsthost/vstInterface.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvanorix {

// A machine that wraps one VST 2.x plugin library: loads and opens it at 44100 Hz with blocks of
// at most 256 frames, reads its parameters and program names, queues MIDI notes for it and
// computes the machine's blocks through the plugin's audio call.
//
// Order of calls: load (once; or probe, on a machine that is then thrown away), then any mix
// of command (program changes), the parameter operations and the note operations, each
// followed in time by work with 1 to 256 frames. Queued notes reach the plugin at the start of
// the next work. A machine that holds no plugin (a failed load) computes silence and calls
// nothing.
//
// Threads: one thread at a time calls a machine, and every call into the plugin is made from
// it; the plugin's callbacks come back on that thread. work, the note operations and command
// allocate nothing.
//
// Ownership: the machine owns its plugin library and the plugin instance; destroying it
// switches the plugin off, closes it and releases the library. The host owns the machine.
class vstMachine : public machineBody {
public:
    static constexpr int commandSetProgram = 32;
    // Tells the plugin a new sample rate (value, in Hz): it is switched off, told, and switched
    // on again, as plugins expect.
    static constexpr int commandSetSampleRate = 33;
    static constexpr int maxEvents = 32;
    static constexpr int blockSize = 256;
    static constexpr float sampleRate = 44100.0f;
    static constexpr std::uint8_t noNote = 0xFF;
    // MIDI's default release velocity. Plugins ignore a note-off whose velocity byte is not a
    // valid data byte (0x80 and above), and their notes never end.
    static constexpr std::uint8_t releaseVelocity = 0x40;

    vstMachine() = default;
    ~vstMachine() override;

    bool load(const char* path) override;
    float getParameter(int index) override;
    bool setParameter(int index, float value) override;
    bool getParameterDisplay(int index, char* text) override;
    // Queues a note-on of any MIDI note (0 to 127). A 33rd event without a delivery between
    // is lost, though the note is still remembered for noteOff.
    bool noteOn(int channel, std::int8_t note, int velocity) override;
    // Queues a note-off for the channel's remembered note; false when there is none.
    bool noteOff(int channel) override;
    // A negative note stands for the channel's remembered note.
    bool noteOffNote(int channel, int note) override;
    // commandSetProgram selects program value, commandSetSampleRate sets the rate; every other
    // code does nothing. Always true.
    bool command(int code, int value) override;
    // The two commands above.
    bool setProgram(int program) override;
    bool setSampleRate(int rate) override;
    int work(machineSignal* input, int nSamples) override;
    bool loadState(std::FILE* file) override;
    bool saveState(std::FILE* file) override;
    // A plugin with effFlagsProgramChunks gives its chunk (effGetChunk); any other every
    // parameter and the program's name, of each program for a bank (selected in turn, then the
    // current one again).
    bool readSound(bool bank, soundState& sound) override;
    // A chunk goes to the plugin after effBeginLoadProgram or effBeginLoadBank, inside
    // effBeginSetProgram and effEndSetProgram; parameters are set one by one, for a bank in each
    // program in turn. Refused: a chunk for a plugin that keeps none, parameters in another
    // count than the plugin's, a chunk the plugin refuses.
    std::string applySound(const soundState& sound) override;
    // The editor of a plugin with effFlagsHasEditor (effEditOpen, effEditIdle, effEditClose);
    // its size is the last it asked for while it opened, else what effEditGetRect gives after
    // it opened, or 400 by 300 where it gives none.
    // The plugin's size requests (audioMasterSizeWindow) reach editorResized.
    bool hasEditor() const override;
    std::string openEditor(void* parent, int& width, int& height) override;
    void idleEditor() override;
    void closeEditor() override;
    // The plugin asked for an editor of this size (from its callback).
    void resizeRequested(int width, int height);

    // What the file is, without opening the plugin: 0 not loadable, 1 instrument, 2 effect.
    // A failed load or probe leaves the reason in loadFailure(): the loader's own text, "no VST
    // entry point (main or VSTPluginMain)", "the entry returned no plugin" or "not a VST 2
    // plugin".
    virtual int probe(const char* path);

    // What a host needs to make VST machines.
    static machineFactory factory();

    // Removes leading and trailing spaces (not tabs) in place.
    static void trimSpaces(char* string);

    vst::pluginEntry entry = nullptr;
    vst::AEffect* effect = nullptr;
    dynamicLibrary library;
    std::int32_t vstVersion = 0;
    std::int32_t nEvents = 0;
    std::array<vst::VstMidiEvent, maxEvents> events{};
    std::array<std::uint8_t, 16> lastNote = filledLastNotes();

private:
    // The events block as it travels, with room for the whole queue.
    struct eventBlock {
        vst::VstInt32 numEvents = 0;
        vst::VstIntPtr reserved = 0;
        vst::VstEvent* events[maxEvents] = {};
    };

    static std::array<std::uint8_t, 16> filledLastNotes();

    bool attach(const char* path);
    bool refuse(const std::string& reason);
    void release();
    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f);
    void readText(vst::VstInt32 opcode, vst::VstInt32 index, char* target, std::size_t size);
    void readParameters();
    void readProgramNames();
    void prepareChannels();
    void queue(int channel, std::uint8_t status, int note, std::uint8_t velocity,
               std::uint8_t offVelocity);
    void flushEvents();
    bool keepsChunks() const;
    // The plugin's chunk of the program or bank into chunk; false, with soundError set, when it
    // gives none or one larger than a sound may be.
    bool chunkOf(bool bank, std::vector<unsigned char>& chunk);
    programSound currentProgramSound();
    // Sets the program the plugin is on; program (its number) keeps the new name in our list.
    void applyProgramSound(const programSound& sound, int program);
    std::string applyChunk(const soundState& sound);

    eventBlock eventList;
    bool opened = false;
    bool editing = false;
    std::pair<int, int> askedSize; // the last size the open editor asked for
    // Channel pointers for the audio call: the two of signal and auxSignal, then scratch
    // buffers for any further channels a plugin declares.
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float> scratch;

    static_assert(sizeof(vst::VstIntPtr) == sizeof(void*));
};

} // namespace kelvanorix
