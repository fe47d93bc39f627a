/*
 * Loads a VST 2 plugin into this process and drives it through the function pointers of its
 * AEffect record. load attaches the library, opens and sets up the plugin, switches it on, then
 * reads its parameters, program names and channel counts; probe goes no further than attaching.
 * Notes wait in a fixed queue until work hands them to an instrument just before the audio call.
 * That call reads signal and writes auxSignal, which work then copies or adds to signal. The
 * effect pointer is the shared state to watch: while it is null, the parameter, command and audio
 * methods leave the plugin out.
 */
#include "vsthost/vstMachine.h"

#include "kernel/sampleRoutines.h"
#include "kernel/splitPath.h"
#include "platform/assertion.h"
#include "platform/byteOrder.h"
#include "platform/diagnostics.h"
#include "platform/fixedText.h"
#include "vsthost/hostCallback.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kelvanorix {

using namespace vst;

namespace {

// Plugins are asked for texts into a buffer far larger than any they are meant to write, so
// one that ignores the customary limits still writes into memory of ours.
constexpr std::size_t textScratchSize = 512;

// The byte order is fixed, so saved state does not depend on the processor that wrote it.
bool writeInt32(std::FILE* file, std::uint32_t value) {
    unsigned char bytes[4];
    putLittleEndian32(bytes, value);
    return std::fwrite(bytes, 1, 4, file) == 4;
}

// A short read leaves value as it was, so callers give it a start value first.
bool readInt32(std::FILE* file, std::uint32_t& value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    value = getLittleEndian32(bytes);
    return true;
}

} // namespace

// Zero is a valid MIDI note, so a zeroed array would claim that each channel holds one; noNote
// lies outside 0 to 127.
std::array<std::uint8_t, 16> vstMachine::filledLastNotes() {
    std::array<std::uint8_t, 16> notes{};
    notes.fill(noNote);
    return notes;
}

machineFactory vstMachine::factory() {
    // The probing machine is a temporary: its destructor has run, and its library is closed,
    // before the host sees the answer.
    return {[] { return std::unique_ptr<machineBody>(std::make_unique<vstMachine>()); },
            [](const char* path) { return vstMachine().probe(path); }};
}

vstMachine::~vstMachine() {
    release();
}

// The order matters: the editor goes while the plugin still lives, then the plugin is switched off
// and closed, and the library goes last because the plugin's code lies in it. A plugin that never
// got effOpen has opened false and is sent neither call. The cleared fields let the destructor run
// this again after a failed load without calling the plugin.
void vstMachine::release() {
    closeEditor();
    if (effect && opened) {
        dispatch(effMainsChanged, 0, 0);
        dispatch(effClose);
    }
    opened = false;
    effect = nullptr;
    entry = nullptr;
    library.close();
}

VstIntPtr vstMachine::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
    // The pointer is not tested here, so callers must hold an effect.
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void vstMachine::readText(VstInt32 opcode, VstInt32 index, char* target, std::size_t size) {
    // Zeroed first, so a plugin that ignores the query leaves an empty text. The last byte is set
    // again below in case the plugin filled the whole buffer.
    char text[textScratchSize] = {};
    dispatch(opcode, index, 0, text);
    text[textScratchSize - 1] = '\0';
    copyTerminated(target, size, text);
}

// Steps shared by load and probe: library, entry, effect, version, kind and name. Nothing is
// called in a plugin whose entry gives no effect or one without the VST magic.
bool vstMachine::attach(const char* path) {
    loadError.clear();
    if (path == nullptr || *path == '\0')
        return refuse("no file named");
    if (!library.open(path))
        return refuse(library.lastError());
    // "main" is the entry of the first VST 2 plugins, "VSTPluginMain" that of VST 2.4.
    void* found = library.symbol("main");
    if (!found)
        found = library.symbol("VSTPluginMain");
    if (!found)
        return refuse("no VST entry point (main or VSTPluginMain)");
    entry = reinterpret_cast<pluginEntry>(found);
    // The plugin may call hostCallback before its entry returns. resvd1 is not set at that point,
    // so those calls cannot be led back to this machine through it.
    effect = entry(hostCallback);
    if (!effect)
        return refuse("the entry returned no plugin");
    if (effect->magic != kEffectMagic)
        return refuse("not a VST 2 plugin");
    // The host's own field of the plugin record leads its callbacks back to this machine.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    // These queries reach the plugin before effOpen, because probe needs the kind and never opens
    // it.
    vstVersion = static_cast<std::int32_t>(dispatch(effGetVstVersion));
    uniqueId = effect->uniqueID;
    kind = (effect->flags & effFlagsIsSynth) ? kindInstrument : kindEffect;
    readText(effGetProductString, 0, name, sizeof name);
    return true;
}

// Answers false so that attach can return it directly. The reason stays in loadError until the
// next attach clears it.
bool vstMachine::refuse(const std::string& reason) {
    loadError = reason;
    effect = nullptr; // whatever the entry gave is not called
    release();
    return false;
}

bool vstMachine::load(const char* path) {
    if (!attach(path))
        return false;
    dispatch(effOpen);
    // From here on release must switch the plugin off and close it, so the flag is set straight
    // after effOpen.
    opened = true;
    dispatch(effSetProgram, 0, 0);
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    hostSampleRate = sampleRate;
    dispatch(effSetBlockSize, 0, blockSize);
    // Switched on last: plugins expect their sample rate and block size to be set while they are
    // off, and may size their buffers from them at this call.
    dispatch(effMainsChanged, 0, 1);
    readParameters();
    readProgramNames();
    // The parameter hides the member of the same name, hence this->path.
    splitPath(path, this->path, sizeof this->path, filename, sizeof filename);
    diagnostic("path: '%s'\n", this->path);
    diagnostic("filename: '%s'\n", filename);
    prepareChannels();
    return true;
}

int vstMachine::probe(const char* path) {
    if (!attach(path))
        return 0;
    const int answer = kind;
    // The plugin was never opened; closing lets it free what its entry made.
    dispatch(effClose);
    // After effClose the record may be freed, so the pointer is dropped before release. opened was
    // never set, so release does not close the plugin a second time.
    effect = nullptr;
    release();
    return answer;
}

void vstMachine::readParameters() {
    // A negative count becomes 0; cast to std::size_t, -1 would ask for an enormous vector.
    nParams = std::max<VstInt32>(effect->numParams, 0);
    diagnostic("numParams: %d\n", nParams);
    params.assign(static_cast<std::size_t>(nParams), parameter{});
    for (int i = 0; i < nParams; ++i) {
        parameter& record = params[static_cast<std::size_t>(i)];
        readText(effGetParamName, i, record.name, sizeof record.name);
        readText(effGetParamLabel, i, record.label, sizeof record.label);
        trimSpaces(record.name);
        trimSpaces(record.label);
        diagnostic("name: '%s'\n", record.name);
        diagnostic("label: '%s'\n", record.label);
    }
}

// Some plugins answer the indexed name query with 0 and write nothing; their names are read by
// selecting each program in turn, and the plugin is set back to program 0 afterwards.
void vstMachine::readProgramNames() {
    nPrograms = std::max<VstInt32>(effect->numPrograms, 0);
    programNames.assign(static_cast<std::size_t>(nPrograms), programName{});
    bool selected = false;
    for (int i = 0; i < nPrograms; ++i) {
        programName& target = programNames[static_cast<std::size_t>(i)];
        char text[textScratchSize] = {};
        const VstIntPtr answer = dispatch(effGetProgramNameIndexed, i, 0, text);
        // Both signs are needed: a plugin that answers 0 but did write a name has that name kept,
        // without a program change.
        if (answer == 0 && text[0] == '\0') {
            dispatch(effSetProgram, 0, i);
            dispatch(effGetProgramName, 0, 0, text);
            selected = true;
        }
        text[textScratchSize - 1] = '\0';
        copyTerminated(target.data(), target.size(), text);
    }
    // Only a plugin that was moved is set back; one that answered each indexed query gets no
    // program change.
    if (selected)
        dispatch(effSetProgram, 0, currentProgram);
}

// The first two channels each way use signal and auxSignal, and only those beyond need scratch.
// With 4 inputs and 3 outputs, extra gives 2 and 1, so scratch holds three channel lengths: two
// for the inputs, then one for the output. A mono plugin still gets two pointers each way and uses
// the first.
void vstMachine::prepareChannels() {
    const auto extra = [](VstInt32 declared) {
        return static_cast<std::size_t>(std::max<VstInt32>(declared - 2, 0));
    };
    const std::size_t extraInputs = extra(effect->numInputs);
    const std::size_t extraOutputs = extra(effect->numOutputs);
    audioOutputs = std::max<VstInt32>(effect->numOutputs, 0);
    const auto length = static_cast<std::size_t>(machineSignal::channelLength);
    scratch.assign((extraInputs + extraOutputs) * length, 0.0f);
    inputPointers = {signal.channel[0], signal.channel[1]};
    outputPointers = {auxSignal.channel[0], auxSignal.channel[1]};
    // The pointers lead into scratch, so it must not be resized without rebuilding them; a
    // reallocation would leave them dangling.
    float* next = scratch.data();
    for (std::size_t i = 0; i < extraInputs; ++i, next += length)
        inputPointers.push_back(next);
    for (std::size_t i = 0; i < extraOutputs; ++i, next += length)
        outputPointers.push_back(next);
}

float vstMachine::getParameter(int index) {
    KELVANORIX_ASSERT(index >= 0 && index < nParams, "index<nParams", "vsthost");
    if (!effect)
        return params[static_cast<std::size_t>(index)].value;
    return effect->getParameter(effect, index);
}

bool vstMachine::setParameter(int index, float value) {
    KELVANORIX_ASSERT(index >= 0 && index < nParams, "index<nParams", "vsthost");
    if (effect)
        effect->setParameter(effect, index, value);
    // Kept beside the plugin's own value, so that getParameter has an answer when there is no
    // plugin.
    params[static_cast<std::size_t>(index)].value = value;
    return true;
}

bool vstMachine::getParameterDisplay(int index, char* text) {
    KELVANORIX_ASSERT(index >= 0 && index < nParams && text, "index<nParams && text", "vsthost");
    if (effect)
        dispatch(effGetParamDisplay, index, 0, text);
    return true;
}

void vstMachine::queue(int channel, std::uint8_t status, int note, std::uint8_t velocity,
                       std::uint8_t offVelocity) {
    if (nEvents >= maxEvents)
        return; // the queue is full: the event is lost
    VstMidiEvent& event = events[static_cast<std::size_t>(nEvents++)];
    // The slot may hold an event from an earlier block. Clearing it also leaves the frame offset
    // at 0, so each note takes effect at the start of its block.
    event = VstMidiEvent{};
    event.type = kVstMidiType;
    event.byteSize = 24;
    // The low four bits carry the channel: a note-on (0x90) on channel 2 becomes 0x92.
    event.midiData[0] = static_cast<char>(status | (channel & 0x0F));
    event.midiData[1] = static_cast<char>(note);
    event.midiData[2] = static_cast<char>(velocity);
    event.noteOffVelocity = static_cast<char>(offVelocity);
}

bool vstMachine::noteOn(int channel, std::int8_t note, int velocity) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "vsthost");
    if (note < 0) // MIDI has notes 0 to 127, the top octave's (C#9 to G9) among them
        return false;
    queue(channel, 0x90, note, static_cast<std::uint8_t>(velocity), 127);
    // One note is remembered per channel. A second note-on replaces the first without ending it,
    // and the first can then be ended only by its number, through noteOffNote.
    lastNote[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(note);
    return true;
}

bool vstMachine::noteOff(int channel) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "vsthost");
    const std::uint8_t note = lastNote[static_cast<std::size_t>(channel)];
    if (note == noNote)
        return false;
    queue(channel, 0x80, note, releaseVelocity, 0);
    // Forgotten once ended, so a second noteOff queues nothing and answers false.
    lastNote[static_cast<std::size_t>(channel)] = noNote;
    return true;
}

bool vstMachine::noteOffNote(int channel, int note) {
    if (note < 0)
        return noteOff(channel);
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "vsthost");
    queue(channel, 0x80, note, releaseVelocity, 0);
    lastNote[static_cast<std::size_t>(channel)] = noNote;
    return true;
}

bool vstMachine::command(int code, int value) {
    if (code == commandSetProgram) {
        // Kept even without a plugin, because saveState writes it.
        currentProgram = value;
        if (effect)
            dispatch(effSetProgram, 0, value);
    } else if (code == commandSetSampleRate && value > 0) {
        hostSampleRate = value;
        if (effect) {
            dispatch(effMainsChanged, 0, 0);
            dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(value));
            dispatch(effMainsChanged, 0, 1);
        }
    }
    return true;
}

bool vstMachine::setProgram(int program) {
    return command(commandSetProgram, program);
}

bool vstMachine::setSampleRate(int rate) {
    // command answers true even for a rate it ignores, so the test here is what gives false for 0
    // or less.
    return rate > 0 && command(commandSetSampleRate, rate);
}

void vstMachine::flushEvents() {
    if (nEvents == 0)
        return;
    eventList.numEvents = nEvents;
    eventList.reserved = 0;
    for (int i = 0; i < nEvents; ++i)
        eventList.events[i] = reinterpret_cast<VstEvent*>(&events[static_cast<std::size_t>(i)]);
    dispatch(effProcessEvents, 0, 0, &eventList);
    // Emptied only after the dispatch, since the plugin reads the queue through these pointers
    // during the call.
    nEvents = 0;
}

int vstMachine::work(machineSignal* input, int nSamples) {
    KELVANORIX_ASSERT(input && nSamples, "input && nSamples", "vsthost");
    KELVANORIX_ASSERT(nSamples > 0 && nSamples <= blockSize, "nSamples<=256", "vsthost");
    // Delivered before the audio call, so the notes sound in this very block.
    if (effect && kind == kindInstrument)
        flushEvents();
    // An instrument that reads no input has its output copied over its signal below.
    if (!effect || kind != kindInstrument || effect->numInputs > 0)
        for (float* channel : signal.channel)
            zeroSamples(channel, nSamples);
    // The plugin's first two input pointers lead to signal, so what is mixed here is what an
    // effect hears.
    if (kind == kindEffect && nInputs > 0)
        mixInputs(nSamples);
    if (effect) {
        // The flag alone is not enough: with a null processReplacing the older process is used.
        const bool replacing = (effect->flags & effFlagsCanReplacing) && effect->processReplacing;
        // process adds to its output buffers, so they must start silent. A plugin without outputs
        // writes nothing, and the last block's sound would otherwise be heard again.
        if (!replacing || effect->numOutputs < 1)
            for (float* channel : auxSignal.channel)
                zeroSamples(channel, nSamples);
        const AEffectProcessProc call = replacing ? effect->processReplacing : effect->process;
        if (call)
            call(effect, inputPointers.data(), outputPointers.data(), nSamples);
        // A mono plugin is heard on both sides.
        if (effect->numOutputs == 1)
            std::copy_n(auxSignal.channel[0], nSamples, auxSignal.channel[1]);
        // An instrument's signal is silent until here, so adding the output is copying it.
        for (int c = 0; c < 2; ++c)
            if (kind == kindInstrument)
                std::copy_n(auxSignal.channel[c], nSamples, signal.channel[c]);
            else
                addSamples(signal.channel[c], auxSignal.channel[c], nSamples);
    }
    worked = true;
    return nSamples;
}

bool vstMachine::saveState(std::FILE* file) {
    if (!file)
        return false;
    // The length counts the closing zero: "Abc" is written as 4 and four bytes. The program, the
    // parameter count and the bits of each value follow, and the first failed write stops the
    // rest.
    const auto length = static_cast<std::uint32_t>(std::strlen(name) + 1);
    bool ok = writeInt32(file, length) && std::fwrite(name, 1, length, file) == length &&
              writeInt32(file, static_cast<std::uint32_t>(currentProgram)) &&
              writeInt32(file, static_cast<std::uint32_t>(nParams));
    // Values are asked of the plugin rather than taken from params, so changes the plugin made
    // itself are saved too.
    for (int i = 0; ok && i < nParams; ++i)
        ok = writeInt32(file, floatBits(getParameter(i)));
    return ok;
}

bool vstMachine::loadState(std::FILE* file) {
    if (!file)
        return false;
    std::uint32_t length = 0;
    // At the end of the file length stays 0, and the program read below then fails instead.
    readInt32(file, length);
    // text is as large as name, so this bound must come before the read that fills it.
    if (length > sizeof name)
        return false;
    char text[sizeof name] = {};
    if (std::fread(text, 1, length, file) != length)
        return false;
    text[sizeof name - 1] = '\0';
    if (length > 0)
        std::memcpy(name, text, sizeof name);
    std::uint32_t program = 0;
    std::uint32_t count = 0;
    if (!readInt32(file, program))
        return false;
    currentProgram = static_cast<std::int32_t>(program);
    // Another count means that the values belong to a different set of parameters, so none of them
    // is set.
    if (!readInt32(file, count) || static_cast<std::int32_t>(count) != nParams)
        return false;
    for (int i = 0; i < nParams; ++i) {
        std::uint32_t bits = 0;
        if (!readInt32(file, bits))
            return false;
        // Values take effect as they are read: a file that ends midway leaves the earlier
        // parameters changed.
        setParameter(i, floatFromBits(bits));
    }
    return true;
}

// For "  Cut " the length is 6, first stops at 2 and end at 5, so three characters move to the
// front. In a text of spaces only, first reaches the length and the result is empty. The ranges
// may overlap, hence memmove.
void vstMachine::trimSpaces(char* string) {
    KELVANORIX_ASSERT(string != nullptr, "string", "vsthost");
    const std::size_t length = std::strlen(string);
    std::size_t first = 0;
    while (first < length && string[first] == ' ')
        ++first;
    std::size_t end = length;
    while (end > first && string[end - 1] == ' ')
        --end;
    std::memmove(string, string + first, end - first);
    string[end - first] = '\0';
}

} // namespace kelvanorix
