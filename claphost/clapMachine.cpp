/*
 * Runs one CLAP plugin as a machine. load opens the module, makes and initialises the plugin,
 * reads its ports, parameters and presets, then starts it; release undoes this in reverse. Between
 * blocks, notes gather in a fixed queue and parameter changes are marked pending. work then serves
 * the plugin's requests, collects both into one event list, lets the plugin process, and copies
 * its main output to the machine's two channels. The flags active and processing decide which
 * plugin calls are allowed at any moment.
 */
#include "claphost/clapMachine.h"

#include "claphost/clapModule.h"
#include "kernel/modulePlugins.h"
#include "kernel/sampleRoutines.h"
#include "kernel/splitPath.h"
#include "platform/assertion.h"
#include "platform/fixedText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvanorix {

namespace {

// Ports of more channels than this are given this many: no instrument comes near it.
constexpr std::uint32_t mostChannels = 64;
// MIDI's default release velocity, as the other hosts send it.
constexpr double releaseVelocity = 64.0 / 127.0;

} // namespace

// inEvents carries this machine's address as its context, which eventCount and eventAt cast back,
// so both callbacks rely on the machine staying where it was built.
clapMachine::clapMachine(std::string id) : pluginId(std::move(id)) {
    inEvents = {this, eventCount, eventAt};
    outEvents = {nullptr, [](const clap::outputEvents*, const clap::eventHeader*) {
                     return true; // what the plugin says back (its own edits, notes ended)
                 }};
}

clapMachine::~clapMachine() {
    release();
}

// Gives load a single way out on failure: whatever was built so far is undone, and the result is
// false so that load can return it directly.
bool clapMachine::refuse(const std::string& reason) {
    release();
    loadError = reason;
    return false;
}

// The order matters: the editor and the processing belong to the instance, so they end before
// destroy, and the instance's code lives in the module, so the module goes last. It also works on
// a half-loaded machine, because each step depends on what was reached.
void clapMachine::release() {
    closeEditor();
    stop();
    if (instance)
        instance->destroy(instance);
    instance = nullptr;
    initialised = false;
    module.reset(); // after its plugin
}

bool clapMachine::load(const char* file) {
    // Loading again on the same machine first drops the plugin it had, so the steps below start
    // with no instance.
    release();
    loadError.clear();
    const std::string where = file ? file : "";
    std::string why;
    if (!(module = clapModule::open(where, why)))
        return refuse(why);
    const modulePlugin* const chosen = chosenPlugin(module->plugins(), pluginId, why);
    if (!chosen)
        return refuse(why);
    // With an empty id the choice was made by chosenPlugin. Keeping the id found lets the
    // descriptor, the presets and uniqueId all refer to that same plugin.
    pluginId = chosen->id;
    const clap::pluginDescriptor* const described = module->descriptor(pluginId);
    const clap::pluginFactory& made = module->factory();
    instance = described ? made.createPlugin(&made, hostSide.record(), pluginId.c_str()) : nullptr;
    if (!instance)
        return refuse("the plugin \"" + pluginId + "\" could not be made");
    // CLAP allows extensions to be asked for only after init has succeeded, so readExtensions has
    // to follow this.
    if (!instance->init(instance))
        return refuse("the plugin would not initialise");
    initialised = true;
    readExtensions();
    // The ports are read before start, since the first block needs their buffers, and CLAP lets a
    // plugin's port layout change only while it is deactivated.
    if (!readAudioPorts())
        return refuse("the plugin describes an audio port it cannot give");
    readNotePorts();
    readParameters();
    readPresets();
    if (!start(rate))
        return refuse("the plugin would not start at " + std::to_string(static_cast<int>(rate)) +
                      " Hz");
    copyTerminated(name, described->name ? described->name : pluginId.c_str());
    splitPath(where.c_str(), path, sizeof path, filename, sizeof filename);
    // The descriptor's word is enough for an instrument. Failing that, a plugin that takes notes
    // and has no audio input counts as one; with notes and an audio input it is an effect.
    kind = clapDescribesInstrument(*described) || (takesNotes && inPorts.empty()) ? kindInstrument
                                                                                  : kindEffect;
    audioOutputs =
        outPorts.empty() ? 0 : static_cast<std::int32_t>(outBuffers[mainOut].channelCount);
    uniqueId = idNumber(pluginId);
    return true;
}

// An extension the plugin does not offer stays null, and the code that uses these pointers tests
// for that. This must run before the port, parameter and preset readers, which work through them.
void clapMachine::readExtensions() {
    const auto ext = [this](const char* id) { return instance->getExtension(instance, id); };
    paramsExt = static_cast<const clap::pluginParams*>(ext(clap::extParams));
    stateExt = static_cast<const clap::pluginState*>(ext(clap::extState));
    audioPortsExt = static_cast<const clap::pluginAudioPorts*>(ext(clap::extAudioPorts));
    notePortsExt = static_cast<const clap::pluginNotePorts*>(ext(clap::extNotePorts));
    guiExt = static_cast<const clap::pluginGui*>(ext(clap::extGui));
    presetLoadExt = static_cast<const clap::pluginPresetLoad*>(ext(clap::extPresetLoad));
    // Some plugins know preset loading only under its older compatibility id, so that one is tried
    // second.
    if (!presetLoadExt)
        presetLoadExt = static_cast<const clap::pluginPresetLoad*>(ext(clap::extPresetLoadCompat));
    timerExt = static_cast<const clap::pluginTimerSupport*>(ext(clap::extTimerSupport));
    fdExt = static_cast<const clap::pluginPosixFdSupport*>(ext(clap::extPosixFdSupport));
#ifdef _WIN32
    const char* const api = clap::windowApiWin32;
#else
    const char* const api = clap::windowApiX11;
#endif
    // The last argument asks for an embedded window, not a floating one. A null guiApi means the
    // plugin has no editor for this platform's window system.
    guiApi = guiExt && guiExt->isApiSupported && guiExt->isApiSupported(instance, api, false)
                 ? api
                 : nullptr;
}

// Builds the sample storage and the CLAP buffer records for both directions. Without the
// audio-ports extension both counts are zero and the lists stay empty. One port that cannot be
// described fails the whole load.
bool clapMachine::readAudioPorts() {
    bool mainFound = false;
    const auto read = [this, &mainFound](bool input, std::vector<port>& made,
                                         std::vector<clap::audioBuffer>& buffers) {
        made.clear();
        buffers.clear();
        const std::uint32_t count = audioPortsExt ? audioPortsExt->count(instance, input) : 0;
        made.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            clap::audioPortInfo info{};
            if (!audioPortsExt->get(instance, i, input, &info))
                return false;
            // The first output flagged as main wins. If none is flagged, mainOut keeps its 0,
            // which is the first output.
            if (!input && (info.flags & clap::audioPortIsMain) && !mainFound) {
                mainOut = i;
                mainFound = true;
            }
            const std::uint32_t channels = std::min(info.channelCount, mostChannels);
            port& p = made[i];
            // The channels lie one after another, 256 samples apart: a stereo port holds 512
            // floats, with channel 1 starting at sample 256. The storage must not be resized
            // afterwards, because the channel pointers point into it.
            p.samples.assign(std::size_t{channels} * blockSize, 0.0f);
            for (std::uint32_t c = 0; c < channels; ++c)
                p.channels.push_back(p.samples.data() + std::size_t{c} * blockSize);
        }
        for (port& p : made)
            buffers.push_back(
                {p.channels.data(), nullptr, static_cast<std::uint32_t>(p.channels.size()), 0, 0});
        return true;
    };
    mainOut = 0;
    return read(true, inPorts, inBuffers) && read(false, outPorts, outBuffers);
}

// Only the first note input is looked at. CLAP's own events are preferred, and MIDI is used when
// the port offers MIDI without them. A port with neither dialect leaves takesNotes false.
void clapMachine::readNotePorts() {
    takesNotes = false;
    if (!notePortsExt || notePortsExt->count(instance, true) == 0)
        return;
    clap::notePortInfo info{};
    if (!notePortsExt->get(instance, 0, true, &info))
        return;
    midiOnly = !(info.supportedDialects & clap::noteDialectClap) &&
               (info.supportedDialects & clap::noteDialectMidi);
    takesNotes = (info.supportedDialects & (clap::noteDialectClap | clap::noteDialectMidi)) != 0;
    notePort = 0;
}

// ports and params are filled side by side, so one index serves both. Hidden parameters are
// skipped, which shifts the numbering: if the second of three is hidden, the third gets index 1.
// Calls to the plugin therefore use the stored id, not the index.
void clapMachine::readParameters() {
    ports.clear();
    params.clear();
    const std::uint32_t count = paramsExt ? paramsExt->count(instance) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        clap::paramInfo info{};
        if (!paramsExt->getInfo(instance, i, &info) || (info.flags & clap::paramIsHidden))
            continue;
        parameterPort p;
        p.id = info.id;
        p.minimum = info.minValue;
        p.maximum = info.maxValue;
        p.stepped = (info.flags & clap::paramIsStepped) != 0;
        // If the plugin cannot tell its current value, its declared default stands in.
        if (!paramsExt->getValue(instance, info.id, &p.value))
            p.value = info.defaultValue;
        ports.push_back(p);
        parameter shown;
        shown.minimum = static_cast<float>(info.minValue);
        shown.maximum = static_cast<float>(info.maxValue);
        shown.value = static_cast<float>(p.value);
        info.name[clap::nameSize - 1] = '\0';
        copyTerminated(shown.name, info.name);
        params.push_back(shown);
    }
    nParams = static_cast<std::int32_t>(params.size());
    parameterEvents.assign(ports.size(), clap::eventParamValueRecord{});
    blockEvents.clear();
    // Room for a full note queue and one event per parameter is set aside here, so that filling
    // the list during work does not allocate.
    blockEvents.reserve(mostNotes + ports.size());
}

// Needs the extensions read first: presets are looked up only if the plugin can load them. Program
// names follow the order of presets, so a program number indexes both, except for the single
// "Default" used when there are no presets.
void clapMachine::readPresets() {
    presets.clear();
    if (const clap::presetDiscoveryFactory* const factory = module->presetFactory();
        factory && presetLoadExt && presetLoadExt->fromLocation)
        presets = discoverClapPresets(*factory, pluginId);
    programNames.clear();
    for (const clapPreset& preset : presets) {
        programName shown{};
        copyTerminated(shown.data(), shown.size(), preset.name);
        programNames.push_back(shown);
    }
    if (programNames.empty()) {
        programNames.assign(1, programName{});
        copyTerminated(programNames[0].data(), programNames[0].size(), "Default");
    }
    nPrograms = static_cast<std::int32_t>(programNames.size());
    currentProgram = 0;
}

// Promises the plugin blocks of 1 to 256 frames. If activation succeeds but processing does not
// start, active stays true, so that a later stop still deactivates the plugin.
bool clapMachine::start(double at) {
    if (!instance->activate(instance, at, 1, blockSize))
        return false;
    active = true;
    rate = at;
    processing = instance->startProcessing(instance);
    return processing;
}

// Processing must end before deactivation. The two flags make each plugin call happen only if its
// counterpart succeeded, and a second stop does nothing.
void clapMachine::stop() {
    if (processing)
        instance->stopProcessing(instance);
    processing = false;
    if (active)
        instance->deactivate(instance);
    active = false;
}

// What the plugin asked for since the last block, done now that no call of it runs.
void clapMachine::serveRequests() {
    if (hostSide.restartRequested) {
        // Each flag is cleared before its request is served, so a new request made during these
        // calls is kept for the next block.
        hostSide.restartRequested = false;
        stop();
        start(rate);
    }
    if (hostSide.callbackRequested) {
        hostSide.callbackRequested = false;
        instance->onMainThread(instance);
    }
    // While processing runs, pending values reach the plugin with the block's events, so a
    // separate flush is made only when it does not.
    if (hostSide.flushRequested && !processing) {
        hostSide.flushRequested = false;
        flushParameters();
    }
}

void clapMachine::flushParameters() {
    if (!paramsExt || !paramsExt->flush)
        return;
    // Notes are left in their queue, since a flush is for parameters. Pending marks are cleared as
    // the values are collected.
    collectEvents(false);
    if (!blockEvents.empty())
        paramsExt->flush(instance, &inEvents, &outEvents);
    blockEvents.clear();
}

// Maps a plain value to 0 to 1. In a range of -60 to 0, the value -15 gives 45 / 60 = 0.75. A
// range without width gives 0, which avoids dividing by zero.
double clapMachine::normalised(const parameterPort& p, double plain) const {
    const double span = p.maximum - p.minimum;
    return span > 0.0 ? std::clamp((plain - p.minimum) / span, 0.0, 1.0) : 0.0;
}

float clapMachine::getParameter(int index) {
    checkParameterIndex(index);
    const parameterPort& p = ports[static_cast<std::size_t>(index)];
    double plain = p.value;
    // A pending value has not reached the plugin yet, so asking the plugin would return the old
    // one. Otherwise the plugin is asked, because it can change its values itself.
    if (!p.pending && paramsExt)
        paramsExt->getValue(instance, p.id, &plain);
    return static_cast<float>(normalised(p, plain));
}

bool clapMachine::setParameter(int index, float value) {
    checkParameterIndex(index);
    parameterPort& p = ports[static_cast<std::size_t>(index)];
    // The reverse of normalised, with value first limited to 0 to 1. For a stepped range of 0 to
    // 3, 0.5 gives 1.5, which rounds to 2, and getParameter then reports about 0.667.
    double plain =
        p.minimum + std::clamp(static_cast<double>(value), 0.0, 1.0) * (p.maximum - p.minimum);
    if (p.stepped)
        plain = std::round(plain);
    p.value = plain;
    p.pending = true;
    params[static_cast<std::size_t>(index)].value = static_cast<float>(plain);
    if (!processing) // the plugin takes its values through the params flush
        flushParameters();
    return true;
}

bool clapMachine::getParameterDisplay(int index, char* text) {
    checkParameterIndex(index);
    const parameterPort& p = ports[static_cast<std::size_t>(index)];
    char shown[64] = {};
    double plain = p.value;
    if (!p.pending && paramsExt)
        paramsExt->getValue(instance, p.id, &plain);
    // When the plugin has no text for the value, the plain number is shown. The caller's buffer
    // must have room for 64 characters.
    if (!paramsExt || !paramsExt->valueToText ||
        !paramsExt->valueToText(instance, p.id, plain, shown, sizeof shown))
        std::snprintf(shown, sizeof shown, "%g", plain);
    shown[sizeof shown - 1] = '\0';
    copyTerminated(text, 64, shown);
    return true;
}

// Writes one event into the next free slot, in the one form the note port takes. Its time is 0,
// the start of the block. The MIDI form has no place for the id, so it is left out there.
void clapMachine::queueNote(bool on, int channel, int note, int velocity, std::int32_t id) {
    if (noteCount >= notes.size())
        return; // the queue is full: the event is lost, as with a VST plugin
    event& e = notes[noteCount++];
    if (midiOnly) {
        // The status byte joins the kind and the channel: a note on for channel 2 is 0x92, its
        // note off 0x82. A note off carries the release velocity 0x40, which is 64.
        e.midi = {{sizeof(clap::eventMidiRecord), 0, clap::coreEventSpace, clap::eventMidi, 0},
                  static_cast<std::uint16_t>(notePort),
                  {static_cast<std::uint8_t>((on ? 0x90 : 0x80) | (channel & 0x0F)),
                   static_cast<std::uint8_t>(note & 0x7F),
                   static_cast<std::uint8_t>(on ? std::clamp(velocity, 0, 127) : 0x40)}};
        return;
    }
    // CLAP velocities run from 0 to 1, so 127 becomes 1.0.
    e.note = {{sizeof(clap::eventNote), 0, clap::coreEventSpace,
               on ? clap::eventNoteOn : clap::eventNoteOff, 0},
              id,
              notePort,
              static_cast<std::int16_t>(channel),
              static_cast<std::int16_t>(note),
              on ? std::clamp(velocity, 0, 127) / 127.0 : releaseVelocity};
}

bool clapMachine::noteOn(int channel, std::int8_t note, int velocity) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "claphost");
    if (note < 0)
        return false;
    // The number held.start returns travels as the note ID, and held.stop supplies the one for the
    // matching note off.
    queueNote(true, channel, note, velocity, held.start(channel, note));
    return true;
}

bool clapMachine::noteOff(int channel) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "claphost");
    // No note is named here, so the one held on the channel is ended. With none held, nothing is
    // queued and the result is false.
    const std::int16_t note = held.held(channel);
    if (note == heldNotes::none)
        return false;
    queueNote(false, channel, note, 0, held.stop(channel, note));
    return true;
}

bool clapMachine::noteOffNote(int channel, int note) {
    // A negative note means whichever one the channel holds.
    if (note < 0)
        return noteOff(channel);
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "claphost");
    queueNote(false, channel, note, 0, held.stop(channel, note));
    return true;
}

bool clapMachine::setProgram(int program) {
    if (!instance || program < 0 || program >= nPrograms)
        return false;
    currentProgram = program;
    // Without presets the only program is "Default", and choosing it asks nothing of the plugin.
    if (presets.empty())
        return true;
    const clapPreset& preset = presets[static_cast<std::size_t>(program)];
    // presetLoadExt needs no test here: presets is filled only when the extension and its
    // fromLocation exist.
    const bool loaded = presetLoadExt->fromLocation(
        instance, preset.kind, preset.location ? preset.location->c_str() : nullptr,
        preset.loadKey ? preset.loadKey->c_str() : nullptr);
    // Edits still waiting would otherwise be sent with the next block and overwrite what the
    // preset set.
    for (parameterPort& p : ports) // the preset's values are the plugin's now
        p.pending = false;
    return loaded;
}

bool clapMachine::setSampleRate(int at) {
    if (!instance || at <= 0)
        return false;
    // Setting the rate already in use leaves the plugin running; a different one needs a full stop
    // and start, because CLAP fixes the rate at activation.
    if (static_cast<double>(at) == rate && active)
        return true;
    stop();
    return start(static_cast<double>(at));
}

// The events of the next block, all at its start: the parameters' values, then the notes.
void clapMachine::collectEvents(bool withNotes) {
    blockEvents.clear();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        parameterPort& p = ports[i];
        if (!p.pending)
            continue;
        p.pending = false;
        // Each parameter has its own record, so the pointers in blockEvents stay valid until the
        // block is done. The four -1 values mean no particular note, port, channel or key: the
        // change applies to the whole plugin.
        parameterEvents[i] = {{sizeof(clap::eventParamValueRecord), 0, clap::coreEventSpace,
                               clap::eventParamValue, 0},
                              p.id,
                              nullptr,
                              -1,
                              -1,
                              -1,
                              -1,
                              p.value};
        blockEvents.push_back(&parameterEvents[i].header);
    }
    if (!withNotes)
        return;
    for (std::size_t n = 0; n < noteCount; ++n)
        blockEvents.push_back(&notes[n].header);
    // The queue is emptied for new notes, but the records remain in place. They must not be
    // overwritten until process has returned, since blockEvents points at them.
    noteCount = 0;
}

std::uint32_t clapMachine::eventCount(const clap::inputEvents* list) {
    return static_cast<std::uint32_t>(static_cast<clapMachine*>(list->ctx)->blockEvents.size());
}

const clap::eventHeader* clapMachine::eventAt(const clap::inputEvents* list, std::uint32_t index) {
    const auto& events = static_cast<clapMachine*>(list->ctx)->blockEvents;
    return index < events.size() ? events[index] : nullptr;
}

// Renders one block of up to 256 frames. The output is zeroed first, so the result is silence if
// no plugin runs or if its process call reports an error.
int clapMachine::work(machineSignal* input, int nSamples) {
    KELVANORIX_ASSERT(input && nSamples, "input && nSamples", "claphost");
    KELVANORIX_ASSERT(nSamples > 0 && nSamples <= blockSize, "nSamples<=256", "claphost");
    for (float* channel : signal.channel)
        zeroSamples(channel, nSamples);
    if (instance && active) {
        // Requests come before processing is tested, because a restart can change that flag.
        serveRequests();
    }
    if (instance && processing) {
        collectEvents(true);
        // The plugin may have marked channels constant in the previous block; a mark left over
        // would make the copy below repeat a single sample.
        for (clap::audioBuffer& out : outBuffers)
            out.constantMask = 0;
        const clap::process block{steadyTime,
                                  static_cast<std::uint32_t>(nSamples),
                                  nullptr,
                                  inBuffers.data(),
                                  outBuffers.data(),
                                  static_cast<std::uint32_t>(inBuffers.size()),
                                  static_cast<std::uint32_t>(outBuffers.size()),
                                  &inEvents,
                                  &outEvents};
        const std::int32_t status = instance->process(instance, &block);
        blockEvents.clear();
        // The time goes on after a failed block as well, so the plugin sees a steadily advancing
        // clock.
        steadyTime += nSamples;
        if (status == clap::processError)
            ++failed;
        else if (!outBuffers.empty()) {
            const clap::audioBuffer& out = outBuffers[mainOut];
            for (std::uint32_t c = 0; c < 2 && out.channelCount > 0; ++c) {
                // With one channel, from is 0 for both sides, so mono is heard left and right.
                // With more than two, only the first two are used.
                const std::uint32_t from = std::min(c, out.channelCount - 1);
                const float* const samples = out.data32[from];
                // A set bit says the channel holds one value throughout, so only its first sample
                // is read and spread over the block.
                if (out.constantMask & (std::uint64_t{1} << from))
                    fillSamples(signal.channel[c], samples[0], nSamples);
                else
                    std::copy_n(samples, nSamples, signal.channel[c]);
            }
        }
    }
    worked = true;
    return nSamples;
}

// Opens the module and judges it by its plugin list, with no instance made. A file that will not
// open counts as 0.
int clapMachine::probe(const char* file) {
    std::string why;
    const std::shared_ptr<clapModule> found = clapModule::open(file ? file : "", why);
    return found ? moduleKind(found->plugins()) : 0;
}

machineFactory clapMachine::factory(const std::string& id) {
    // The id is captured by value, so the factory can outlive the string it was given.
    return {[id] { return std::make_unique<clapMachine>(id); }, probe};
}

} // namespace kelvanorix
