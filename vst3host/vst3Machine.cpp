/*
 * Runs one audio class of a VST3 module as a machine. load makes the component and its controller,
 * settles the buses, copies the parameters and programs into the machine's own lists and starts
 * processing. After that, note and parameter calls queue events and changes, which runBlock hands
 * to the processor with the next block and then clears. A restart the controller asks for waits as
 * flags until work serves it. The flags componentReady, controllerReady, active and processing
 * record how far set-up got, so release undoes just what was done.
 */
#include "vst3host/vst3Machine.h"

#include "kernel/modulePlugins.h"
#include "kernel/sampleRoutines.h"
#include "kernel/splitPath.h"
#include "platform/assertion.h"
#include "platform/fixedText.h"
#include "vst3host/vst3Module.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kelvanorix {

using namespace vst3;

namespace {

// Buses of more channels than this are given this many: no instrument comes near it.
constexpr int32 mostChannels = 64;
// MIDI's default release velocity, as the other hosts send it.
constexpr float releaseVelocity = 64.0f / 127.0f;

} // namespace

vst3Machine::vst3Machine(std::string id) : requestedId(std::move(id)) {
    // The callback holds this, so it is good only while the machine lives; release takes the
    // handler away from the controller before the members are destroyed.
    handler.edited = [this](ParamID id, ParamValue value) { edited(id, value); };
}

vst3Machine::~vst3Machine() {
    release();
}

// The one way out of a failed load: it undoes what was made, keeps the reason and returns false,
// so a caller can simply return its result.
bool vst3Machine::refuse(const std::string& reason) {
    release();
    loadError = reason;
    return false;
}

// Takes the plugin down in order: editor, processing, connection, controller, component, module.
// It also runs on a half-made plugin and before any load, because its steps test a pointer or a
// flag first.
void vst3Machine::release() {
    closeEditor();
    stop();
    // Both ends are disconnected while both objects still exist, since each may hold a pointer to
    // the other.
    if (componentPoint && controllerPoint) {
        componentPoint->disconnect(controllerPoint.get());
        controllerPoint->disconnect(componentPoint.get());
    }
    componentPoint.reset();
    controllerPoint.reset();
    if (controller && controllerReady) {
        // The handler is a member of this machine, so the controller must let go of it before it
        // is terminated.
        controller->setComponentHandler(nullptr);
        // A controller that is the component itself is ended by component->terminate() below;
        // ending it here as well would terminate one object twice.
        if (separateController)
            controller->terminate();
    }
    controllerReady = false;
    controller.reset();
    processor.reset();
    if (component && componentReady)
        component->terminate();
    componentReady = false;
    component.reset();
    module.reset(); // after every object of it
}

// Can be called again on a loaded machine: the old plugin is released first. The rate survives
// from the previous plugin, as release does not reset it.
bool vst3Machine::load(const char* file) {
    release();
    loadError.clear();
    const std::string where = file ? file : "";
    std::string why;
    if (!(module = vst3Module::open(where, why)))
        return refuse(why);
    const modulePlugin* const chosen = chosenPlugin(module->plugins(), requestedId, why);
    if (!chosen)
        return refuse(why);
    chosenId = chosen->id;
    TUID cid{};
    // The ID goes back from its 32 digits to the 16 bytes that createInstance takes.
    classIdBytes(chosenId, cid);
    IPluginFactory* const made = module->factory();
    // Given before any object is made, so that the plugin's constructors can already ask for the
    // host. Factories without IPluginFactory3 go without it.
    if (const comPtr<IPluginFactory3> third = queryOf<IPluginFactory3>(made))
        third->setHostContext(&context);
    const TUID componentIid = bytesOf(IComponent::iid);
    if (made->createInstance(cid.data(), componentIid.data(), component.out()) != kResultOk ||
        !component)
        return refuse("the plugin's component could not be made");
    if (component->initialize(&context) != kResultOk)
        return refuse("the plugin's component would not initialise");
    // Set only after initialize succeeded, so release never terminates a component that refused to
    // initialise.
    componentReady = true;
    processor = queryOf<IAudioProcessor>(component.get());
    if (!processor)
        return refuse("the plugin's component does not process audio");
    // makeController has already called refuse with its own reason, so the failure is only passed
    // on.
    if (!makeController())
        return false;
    // Buses are arranged before start, because VST3 takes bus arrangements only while the
    // component is inactive.
    if (!readBuses())
        return refuse("the plugin would not take a bus arrangement");
    // Must come before readPrograms, which relies on the program-change parameter found here.
    readParameters();
    readPrograms();
    if (!start())
        return refuse("the plugin would not start at " + std::to_string(static_cast<int>(rate)) +
                      " Hz");
    copyTerminated(name, chosen->name);
    splitPath(where.c_str(), path, sizeof path, filename, sizeof filename);
    // A plugin that does not name itself an instrument still counts as one when it takes events
    // and has no audio input.
    kind = chosen->instrument || (takesEvents && inBuses.empty()) ? kindInstrument : kindEffect;
    audioOutputs = outBuffers.empty() ? 0 : outBuffers[0].numChannels;
    uniqueId = idNumber(chosenId);
    return true;
}

// The controller: the component itself, or an object of its own class, connected to the
// component and told its state.
bool vst3Machine::makeController() {
    controller = queryOf<IEditController>(component.get());
    // Decides two later things: whether the two objects are connected, and whether release
    // terminates the controller on its own.
    separateController = !controller;
    if (separateController) {
        char controllerId[16] = {};
        const TUID iid = bytesOf(IEditController::iid);
        if (component->getControllerClassId(controllerId) == kResultOk &&
            module->factory()->createInstance(controllerId, iid.data(), controller.out()) ==
                kResultOk &&
            controller && controller->initialize(&context) != kResultOk)
            return refuse("the plugin's controller would not initialise");
    }
    if (!controller)
        return true; // a plugin without one has no parameters or programs to give
    // From here on release takes the handler back and, for a separate controller, terminates it.
    // One that failed to initialise never gets this far.
    controllerReady = true;
    controller->setComponentHandler(&handler);
    // Whether it has an editor is known only by asking for its view; one made is not attached.
    hasView = static_cast<bool>(comPtr<IPlugView>(controller->createView("editor")));
    if (separateController) {
        componentPoint = queryOf<IConnectionPoint>(component.get());
        controllerPoint = queryOf<IConnectionPoint>(controller.get());
        if (componentPoint && controllerPoint) {
            componentPoint->connect(controllerPoint.get());
            controllerPoint->connect(componentPoint.get());
        }
    }
    // Done last, once the handler is set and the two halves are connected, so the controller
    // starts from the component's actual values.
    passComponentState();
    return true;
}

// Copies the component's state into the controller through a stream in memory. If the component
// gives no state, the controller keeps its own defaults.
void vst3Machine::passComponentState() {
    if (!controller)
        return;
    memoryStream state;
    if (component->getState(&state) != kResultOk)
        return;
    // Writing left the stream at its end; without the seek the controller would read nothing.
    state.seek(0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState(&state);
}

// Works in three steps: read collects the arrangements and adjusts the main output,
// setBusArrangements proposes them, and give makes buffers for what was settled. The processor
// must exist and be inactive.
bool vst3Machine::readBuses() {
    const auto read = [this](int32 direction, std::vector<bus>& made,
                             std::vector<AudioBusBuffers>& buffers,
                             std::vector<SpeakerArrangement>& arrangements) {
        // A negative count from the plugin becomes 0 here; cast to size_t it would ask for an
        // enormous vector.
        const int32 count = std::max(component->getBusCount(kAudio, direction), 0);
        made.assign(static_cast<std::size_t>(count), bus{});
        arrangements.assign(static_cast<std::size_t>(count), 0);
        for (int32 i = 0; i < count; ++i) {
            BusInfo info{};
            component->getBusInfo(kAudio, direction, i, info);
            SpeakerArrangement& a = arrangements[static_cast<std::size_t>(i)];
            if (processor->getBusArrangement(direction, i, a) != kResultOk)
                a = info.channelCount == 1 ? kSpeakerMono : kSpeakerStereo;
            // The main output stereo where it takes that; the rest as they are.
            if (direction == kOutput && i == 0 && info.channelCount >= 2)
                a = kSpeakerStereo;
            // Only the main output is activated. The other buses still get buffers in give,
            // because the block passed to process counts them too.
            component->activateBus(kAudio, direction, i, direction == kOutput && i == 0);
        }
        buffers.assign(made.size(), AudioBusBuffers{});
    };
    std::vector<SpeakerArrangement> ins, outs;
    read(kInput, inBuses, inBuffers, ins);
    read(kOutput, outBuses, outBuffers, outs);
    if (processor->setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                      static_cast<int32>(outs.size())) != kResultOk) {
        // It keeps its own: ask it again what it has.
        for (std::size_t i = 0; i < outs.size(); ++i)
            processor->getBusArrangement(kOutput, static_cast<int32>(i), outs[i]);
        for (std::size_t i = 0; i < ins.size(); ++i)
            processor->getBusArrangement(kInput, static_cast<int32>(i), ins[i]);
    }
    // Builds the sample storage first and the pointers into it afterwards. The vectors of buses
    // and buffers got their size in read and must not be resized later, or the pointers handed to
    // the plugin would dangle.
    const auto give = [](const std::vector<SpeakerArrangement>& arrangements,
                         std::vector<bus>& made, std::vector<AudioBusBuffers>& buffers) {
        for (std::size_t i = 0; i < made.size(); ++i) {
            // An arrangement has one bit per speaker, so its set bits are its channels: stereo has
            // two bits set and gives 2, mono gives 1.
            const int32 channels =
                std::min<int32>(static_cast<int32>(std::popcount(arrangements[i])), mostChannels);
            bus& b = made[i];
            // The channels lie one after another, blockSize floats apart: a stereo bus holds 512
            // floats, and its second channel starts at 256. The zeros make an input bus silent.
            b.samples.assign(static_cast<std::size_t>(channels) * blockSize, 0.0f);
            b.channels.clear();
            for (int32 c = 0; c < channels; ++c)
                b.channels.push_back(b.samples.data() + static_cast<std::size_t>(c) * blockSize);
            buffers[i] = {channels, 0, b.channels.data()};
        }
    };
    give(ins, inBuses, inBuffers);
    give(outs, outBuses, outBuffers);
    // Just the first event input is activated, the one queueNote addresses with busIndex 0.
    takesEvents = component->getBusCount(kEvent, kInput) > 0;
    if (takesEvents)
        component->activateBus(kEvent, kInput, 0, true);
    return true;
}

// Keeps parameterIds and params in step: entry i of both is the same parameter, and i is the
// machine's index for it. Without a controller both stay empty.
void vst3Machine::readParameters() {
    parameterIds.clear();
    params.clear();
    hasProgramParameter = false;
    const int32 count = controller ? controller->getParameterCount() : 0;
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        // Only the first program-change parameter of the root unit is taken out of the list; a
        // further one is listed like any other parameter.
        if ((info.flags & ParameterInfo::kIsProgramChange) && info.unitId == kRootUnitId &&
            !hasProgramParameter) {
            programParameter = info.id;
            hasProgramParameter = true;
            continue; // chosen through the programs
        }
        if (info.flags & (ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly))
            continue;
        parameterIds.push_back(info.id);
        parameter shown;
        shown.value = static_cast<float>(controller->getParamNormalized(info.id));
        copyTerminated(shown.name, utf8Of(info.title, 128));
        copyTerminated(shown.label, utf8Of(info.units, 128));
        params.push_back(shown);
    }
    nParams = static_cast<std::int32_t>(params.size());
    // One more than the listed parameters, for the program-change parameter, which is changed
    // through the same list.
    inChanges = parameterChanges(parameterIds.size() + 1);
    outChanges = parameterChanges(parameterIds.size() + 16);
}

// Finds the root unit's program list, then collects the names of that list. Names without a
// parameter to choose them by are of no use, so they give way to a single "Default".
void vst3Machine::readPrograms() {
    programNames.clear();
    const comPtr<IUnitInfo> units = queryOf<IUnitInfo>(controller.get());
    ProgramListID list = kNoProgramListId;
    for (int32 i = 0; units && i < units->getUnitCount(); ++i)
        if (UnitInfo unit{}; units->getUnitInfo(i, unit) == kResultOk && unit.id == kRootUnitId)
            list = unit.programListId;
    for (int32 i = 0; units && list != kNoProgramListId && i < units->getProgramListCount(); ++i) {
        ProgramListInfo info{};
        if (units->getProgramListInfo(i, info) != kResultOk || info.id != list)
            continue;
        for (int32 p = 0; p < info.programCount; ++p) {
            String128 text = {};
            units->getProgramName(list, p, text);
            programName shown{};
            copyTerminated(shown.data(), shown.size(), utf8Of(text, 128));
            programNames.push_back(shown);
        }
    }
    if (!hasProgramParameter || programNames.empty()) {
        programNames.assign(1, programName{});
        copyTerminated(programNames[0].data(), programNames[0].size(), "Default");
    }
    nPrograms = static_cast<std::int32_t>(programNames.size());
    currentProgram = 0;
    // Turns the normalised value into an index, the inverse of setProgram: with 5 programs, 0.5
    // gives 0.5 * 4 = 2.
    if (hasProgramParameter && nPrograms > 1)
        currentProgram = static_cast<std::int32_t>(
            std::lround(controller->getParamNormalized(programParameter) * (nPrograms - 1)));
}

// Sets up, activates, then begins processing, the order VST3 asks for. On failure active and
// processing remain false, and work gives silence.
bool vst3Machine::start() {
    ProcessSetup setup{kOffline, kSample32, blockSize, rate};
    if (processor->setupProcessing(setup) != kResultOk)
        return false;
    if (component->setActive(true) != kResultOk)
        return false;
    active = true;
    // Plugins that need not be told answer kNotImplemented: they process all the same.
    processor->setProcessing(true);
    processing = true;
    return true;
}

// Undoes start in reverse. When nothing was started both flags are false, so the pointers, which
// may be null, are not touched.
void vst3Machine::stop() {
    if (processing)
        processor->setProcessing(false);
    processing = false;
    if (active)
        component->setActive(false);
    active = false;
}

// What the controller asked for since the last block, done before the next.
void vst3Machine::serveRestart() {
    const int32 flags = handler.restartFlags;
    // Cleared before the restart, so that a request made during it is kept for the next block.
    handler.restartFlags = 0;
    if (flags & (IComponentHandler::kReloadComponent | IComponentHandler::kIoChanged |
                 IComponentHandler::kLatencyChanged)) {
        stop();
        start();
    }
}

int vst3Machine::parameterOf(ParamID id) const {
    for (std::size_t i = 0; i < parameterIds.size(); ++i)
        if (parameterIds[i] == id)
            return static_cast<int>(i);
    return -1;
}

// Runs when the controller reports an edit. The controller already has the value, so only the
// processor's queue and the shown value are updated. An ID that is not listed, such as the program
// parameter, is queued all the same.
void vst3Machine::edited(ParamID id, ParamValue value) {
    inChanges.set(id, value);
    if (const int index = parameterOf(id); index >= 0)
        params[static_cast<std::size_t>(index)].value = static_cast<float>(value);
}

float vst3Machine::getParameter(int index) {
    checkParameterIndex(index);
    return static_cast<float>(
        controller->getParamNormalized(parameterIds[static_cast<std::size_t>(index)]));
}

// The value goes to three places: the controller, the processor's queue and params. VST3 keeps
// controller and processor apart, so the host must tell both. Values outside 0 to 1 are clamped:
// 1.5 becomes 1.
bool vst3Machine::setParameter(int index, float value) {
    checkParameterIndex(index);
    const ParamID id = parameterIds[static_cast<std::size_t>(index)];
    const double normalised = std::clamp(static_cast<double>(value), 0.0, 1.0);
    controller->setParamNormalized(id, normalised);
    inChanges.set(id, normalised);
    params[static_cast<std::size_t>(index)].value = static_cast<float>(normalised);
    return true;
}

// text must have room for 64 bytes, terminator included. If the controller has no text for the
// value, the result is an empty string and still true.
bool vst3Machine::getParameterDisplay(int index, char* text) {
    checkParameterIndex(index);
    const ParamID id = parameterIds[static_cast<std::size_t>(index)];
    String128 shown = {};
    if (controller->getParamStringByValue(id, controller->getParamNormalized(id), shown) !=
        kResultOk)
        copyUtf16(shown, "");
    copyTerminated(text, 64, utf8Of(shown, 128));
    return true;
}

// Puts a note event at the start of the next block. Velocity is scaled from 0..127 to 0..1, so 127
// gives 1.0 and 64 about 0.504. The id ties a note-off to its note-on.
void vst3Machine::queueNote(bool on, int channel, int note, int velocity, std::int32_t id) {
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = 0;
    e.flags = Event::kIsLive;
    if (on) {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {static_cast<int16>(channel),
                    static_cast<int16>(note),
                    0.0f,
                    static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0f,
                    0,
                    id};
    } else {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {static_cast<int16>(channel), static_cast<int16>(note), releaseVelocity, id,
                     0.0f};
    }
    inEvents.addEvent(e); // a full list loses the event, as with a VST 2 plugin
}

bool vst3Machine::noteOn(int channel, std::int8_t note, int velocity) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "vst3host");
    if (note < 0)
        return false;
    queueNote(true, channel, note, velocity, held.start(channel, note));
    return true;
}

bool vst3Machine::noteOff(int channel) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "vst3host");
    // With no note number given, the note ended is the one held on this channel; when there is
    // none, nothing is queued.
    const std::int16_t note = held.held(channel);
    if (note == heldNotes::none)
        return false;
    queueNote(false, channel, note, 0, held.stop(channel, note));
    return true;
}

bool vst3Machine::noteOffNote(int channel, int note) {
    // A negative note means whichever note the channel holds.
    if (note < 0)
        return noteOff(channel);
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "vst3host");
    queueNote(false, channel, note, 0, held.stop(channel, note));
    return true;
}

bool vst3Machine::setProgram(int program) {
    if (!component || program < 0 || program >= nPrograms)
        return false;
    currentProgram = program;
    // With one program there is nothing to send, and the division below would be by zero.
    if (!hasProgramParameter || nPrograms < 2)
        return true;
    // Spreads the programs evenly over 0 to 1: program 2 of 5 is 2 / 4 = 0.5.
    const double value = static_cast<double>(program) / (nPrograms - 1);
    controller->setParamNormalized(programParameter, value);
    // The program's values come now, so that the values set after it (a sound, --param) come
    // after them, not in the same block in an order the plugin could take either way.
    inChanges.set(programParameter, value);
    flushParameters();
    return true;
}

bool vst3Machine::setSampleRate(int at) {
    if (!component || at <= 0)
        return false;
    // Also tests active, so that after a failed start the same rate is tried again.
    if (static_cast<double>(at) == rate && active)
        return true;
    // setupProcessing is allowed only while the component is inactive, hence stop, new rate,
    // start.
    stop();
    rate = static_cast<double>(at);
    return start();
}

int vst3Machine::work(machineSignal* input, int nSamples) {
    KELVANORIX_ASSERT(input && nSamples, "input && nSamples", "vst3host");
    KELVANORIX_ASSERT(nSamples > 0 && nSamples <= blockSize, "nSamples<=256", "vst3host");
    // Cleared first, so that a block that fails or is not run is heard as silence.
    for (float* channel : signal.channel)
        zeroSamples(channel, nSamples);
    if (component && handler.restartFlags)
        serveRestart();
    if (component && processing)
        runBlock(nSamples);
    worked = true;
    return nSamples;
}

void vst3Machine::runBlock(int nSamples) {
    timing.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                   ProcessContext::kContTimeValid | ProcessContext::kProjectTimeMusicValid;
    timing.sampleRate = rate;
    timing.projectTimeSamples = framesPlayed;
    timing.continousTimeSamples = framesPlayed;
    timing.tempo = 120.0;
    // At 120 beats a minute two quarter notes pass each second: 44100 frames at 44100 Hz give 2.0.
    timing.projectTimeMusic = static_cast<double>(framesPlayed) / rate * 2.0;
    timing.timeSigNumerator = 4;
    timing.timeSigDenominator = 4;
    for (AudioBusBuffers& out : outBuffers)
        out.silenceFlags = 0;
    block = {kOffline,
             kSample32,
             nSamples,
             static_cast<int32>(inBuffers.size()),
             static_cast<int32>(outBuffers.size()),
             inBuffers.data(),
             outBuffers.data(),
             &inChanges,
             &outChanges,
             &inEvents,
             &outEvents,
             &timing};
    const tresult done = processor->process(block);
    // Cleared whether or not process succeeded, so notes and changes are sent once and not
    // repeated in the next block.
    inEvents.clear();
    outEvents.clear();
    inChanges.clear();
    outChanges.clear();
    framesPlayed += nSamples;
    if (done != kResultOk)
        ++failed;
    if (done != kResultOk || nSamples == 0 || outBuffers.empty() || outBuffers[0].numChannels <= 0)
        return;
    const AudioBusBuffers& out = outBuffers[0];
    // A mono output goes to both sides: for c = 1, min(1, 0) picks channel 0 again. Of a wider
    // output the first two channels are heard.
    for (int32 c = 0; c < 2; ++c)
        std::copy_n(out.channelBuffers32[std::min(c, out.numChannels - 1)], nSamples,
                    signal.channel[c]);
}

// The block it runs is a complete one: it also delivers waiting notes and moves framesPlayed on by
// one.
void vst3Machine::flushParameters() {
    // Hosts flush with a block of no frames, but some plugins (DPF's) take no changes from such a
    // block: one frame, heard by no one, is taken by all.
    if (component && processing && inChanges.getParameterCount() > 0)
        runBlock(1);
}

int vst3Machine::probe(const char* file) {
    std::string why;
    const std::shared_ptr<vst3Module> found = vst3Module::open(file ? file : "", why);
    // A module that cannot be opened counts as holding no plugin, and the reason is dropped.
    return found ? moduleKind(found->plugins()) : 0;
}

machineFactory vst3Machine::factory(const std::string& id) {
    // The id is captured by value, since the factory may be used after the caller's string is
    // gone.
    return {[id] { return std::make_unique<vst3Machine>(id); }, probe};
}

} // namespace kelvanorix
