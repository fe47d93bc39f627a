/*
 * Runs one LV2 plugin as a machine: load finds it, lays out its ports, makes the instance and
 * lists the presets, and work then hands it events, runs it and copies its audio out. The ports
 * vector is what the steps share: the plugin holds pointers into its elements, so a parameter
 * change is a plain write that the next run reads. Notes wait in a small queue until the next work
 * call. States reach the control values through two static callbacks that find ports by symbol.
 * Without an instance, work gives silence.
 */
#include "lv2host/lv2Machine.h"

#include "kernel/sampleRoutines.h"
#include "lv2host/lv2EventBuffer.h"
#include "platform/assertion.h"
#include "platform/fixedText.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kelvanorix {

namespace {

// MIDI notes end at 127, so 0xFF cannot be mistaken for one; 0 could, being a valid note.
constexpr std::uint8_t noNote = 0xFF;
// The size of each atom and event port's buffer.
constexpr std::size_t sequenceBytes = 8192;
// The most events held between two work calls, at three bytes each.
constexpr std::size_t mostEvents = 32;

} // namespace

// One port of the plugin with the memory it is connected to. The role decides which buffer is
// filled, and connectPorts goes by whichever is not empty. The plugin keeps raw addresses of
// these, so neither the ports vector nor the buffers may be resized while an instance is
// connected.
struct lv2Machine::port {
    enum class role {
        audioIn,
        audioOut,
        controlIn,
        controlOut,
        atomIn,
        atomOut,
        eventIn, // the deprecated event extension's ports, which older plugins take MIDI by
        eventOut,
        unconnected
    };
    std::uint32_t index = 0;
    role kind = role::unconnected;
    std::string symbol;
    // Control ports are connected straight to this float: writing it is all it takes to change a
    // control input.
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    bool whole = false;         // integer, toggled or enumeration: the plugin takes whole values
    std::vector<float> samples; // audio and CV ports
    std::vector<std::uint64_t> atoms;       // atom ports: 8-byte aligned
    std::shared_ptr<lv2EventBuffer> events; // event ports
};

// Deactivating first is right for each instance that gets here, because instantiate activates
// every one that lilv manages to make.
void lv2Machine::instanceFree::operator()(LilvInstance* made) const {
    lilv_instance_deactivate(made);
    lilv_instance_free(made);
}

lv2Machine::lv2Machine() : world(lv2World::shared()) {
    // No channel has a note to release yet.
    lastNote.fill(noNote);
    // Sized once, here, so that queue writes in place and never allocates.
    pendingMidi.resize(3 * mostEvents);
    sequenceType = world.map(LV2_ATOM__Sequence);
    chunkType = world.map(LV2_ATOM__Chunk);
    midiEventType = world.map(LV2_MIDI__MidiEvent);
    floatType = world.map(LV2_ATOM__Float);
    doubleType = world.map(LV2_ATOM__Double);
    intType = world.map(LV2_ATOM__Int);
}

// Defined here because port is only complete in this file, and destroying the vector needs its
// size. The instance is declared after features, so it is destroyed first, while the features it
// was given still exist.
lv2Machine::~lv2Machine() = default;

// Returns false so that a caller can refuse and return in one statement. Dropping both plugin and
// instance leaves the machine in the state that the other methods test for as unloaded.
bool lv2Machine::refuse(const std::string& reason) {
    loadError = reason;
    plugin = nullptr;
    instance.reset();
    return false;
}

// The order matters: the features are checked before any plugin code is made, and readPorts must
// build the buffers before instantiate connects them. A null uri is treated as empty text, which
// finds no plugin. readPorts words its own refusal, so its failure is passed on as it is.
bool lv2Machine::load(const char* uri) {
    loadError.clear();
    const std::string text = uri ? uri : "";
    plugin = world.plugin(text);
    if (!plugin)
        return refuse("no LV2 plugin \"" + text + "\" is installed");
    if (const std::string lacking = lv2Features::missing(plugin); !lacking.empty())
        return refuse("the plugin needs the LV2 feature " + lacking +
                      ", which Kelvanorix does not provide");
    if (!readPorts())
        return false;
    if (!instantiate(rate))
        return refuse("the plugin could not be made (lilv_plugin_instantiate failed)");
    readPresets();
    const lv2Node label(lilv_plugin_get_name(plugin));
    copyTerminated(name, label ? lilv_node_as_string(label.get()) : text.c_str());
    const char* const bundle = lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin));
    // Gives null when the bundle is not a file URI, and path is then left alone. The text belongs
    // to lilv's allocator, hence lilv_free.
    if (char* const folder = lilv_file_uri_parse(bundle, nullptr)) {
        copyTerminated(path, folder);
        lilv_free(folder);
    }
    // A plugin of no class of its own that takes notes and makes sound is an instrument too.
    const bool takesAudio = std::any_of(
        ports.begin(), ports.end(), [](const port& p) { return p.kind == port::role::audioIn; });
    kind = world.declaresInstrument(plugin) || (midiIn >= 0 && !takesAudio) ? kindInstrument
                                                                            : kindEffect;
    audioOutputs = static_cast<std::int32_t>(audioOuts.size());
    return true;
}

// Sorts each port into a role, gives it a buffer to suit, and rebuilds the index lists that the
// other methods use. The vector gets its full size at once and is then only written in place, so
// ports[i] is lilv's port i.
bool lv2Machine::readPorts() {
    const lv2Node audio = world.uri(LV2_CORE__AudioPort);
    const lv2Node control = world.uri(LV2_CORE__ControlPort);
    const lv2Node cv = world.uri(LV2_CORE__CVPort);
    const lv2Node atom = world.uri(LV2_ATOM__AtomPort);
    const lv2Node event = world.uri("http://lv2plug.in/ns/ext/event#EventPort");
    const lv2Node input = world.uri(LV2_CORE__InputPort);
    const lv2Node optional = world.uri(LV2_CORE__connectionOptional);
    const lv2Node midi = world.uri(LV2_MIDI__MidiEvent);
    const lv2Node integer = world.uri(LV2_CORE__integer);
    const lv2Node toggled = world.uri(LV2_CORE__toggled);
    const lv2Node enumeration = world.uri(LV2_CORE__enumeration);
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimum(count), maximum(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    ports.assign(count, port{});
    controls.clear();
    audioOuts.clear();
    midiIn = -1;
    params.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const LilvPort* const p = lilv_plugin_get_port_by_index(plugin, i);
        port& made = ports[i];
        made.index = i;
        made.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, p));
        const bool in = lilv_port_is_a(plugin, p, input.get());
        using role = port::role;
        // CV ports carry one value per frame, so they get the same buffer as audio, but only true
        // audio outputs join audioOuts and are heard.
        if (lilv_port_is_a(plugin, p, audio.get()) || lilv_port_is_a(plugin, p, cv.get())) {
            made.kind = in ? role::audioIn : role::audioOut;
            made.samples.assign(blockSize, 0.0f);
            if (!in && lilv_port_is_a(plugin, p, audio.get()))
                audioOuts.push_back(i);
        } else if (lilv_port_is_a(plugin, p, control.get())) {
            made.kind = in ? role::controlIn : role::controlOut;
            // lilv gives NaN for a bound that the plugin leaves out. A port that states nothing
            // becomes 0 to 1 with default 0, since a missing default falls back to the minimum.
            made.minimum = std::isnan(minimum[i]) ? 0.0f : minimum[i];
            made.maximum = std::isnan(maximum[i]) ? 1.0f : maximum[i];
            made.defaultValue = std::isnan(defaults[i]) ? made.minimum : defaults[i];
            made.value = made.defaultValue;
            made.whole = lilv_port_has_property(plugin, p, integer.get()) ||
                         lilv_port_has_property(plugin, p, toggled.get()) ||
                         lilv_port_has_property(plugin, p, enumeration.get());
        } else if (lilv_port_is_a(plugin, p, atom.get())) {
            made.kind = in ? role::atomIn : role::atomOut;
            made.atoms.assign(sequenceBytes / sizeof(std::uint64_t), 0);
            // The first input that supports MIDI wins, whether it is an atom port or an event
            // port; later ones get buffers but no notes.
            if (in && midiIn < 0 && lilv_port_supports_event(plugin, p, midi.get()))
                midiIn = static_cast<std::ptrdiff_t>(i);
        } else if (lilv_port_is_a(plugin, p, event.get())) {
            made.kind = in ? role::eventIn : role::eventOut;
            made.events = std::make_shared<lv2EventBuffer>(sequenceBytes);
            if (in && midiIn < 0 && lilv_port_supports_event(plugin, p, midi.get()))
                midiIn = static_cast<std::ptrdiff_t>(i);
        } else if (!lilv_port_has_property(plugin, p, optional.get())) {
            return refuse("the plugin has a port (\"" + made.symbol +
                          "\") of a kind Kelvanorix does not know");
        }
        if (made.kind == role::controlIn) {
            // controls and params grow together, so one parameter index serves both.
            controls.push_back(i);
            parameter shown;
            shown.minimum = made.minimum;
            shown.maximum = made.maximum;
            shown.value = made.value;
            const lv2Node label(lilv_port_get_name(plugin, p));
            copyTerminated(shown.name, label ? lilv_node_as_string(label.get()) : made.symbol);
            params.push_back(shown);
        }
    }
    nParams = static_cast<std::int32_t>(params.size());
    return true;
}

// Fills presets and programNames in step, so that a program number indexes either. With no
// presets, presets stays empty while programNames holds one entry, and setProgram tells the cases
// apart by that.
void lv2Machine::readPresets() {
    const lv2Node presetClass = world.uri(LV2_PRESETS__Preset);
    const lv2Node label = world.uri(LILV_NS_RDFS "label");
    LilvNodes* const related = lilv_plugin_get_related(plugin, presetClass.get());
    presets.clear();
    // Duplicated because freeing the collection below frees its own nodes too.
    LILV_FOREACH(nodes, i, related)
    presets.emplace_back(lilv_node_duplicate(lilv_nodes_get(related, i)));
    lilv_nodes_free(related);
    // Sorted by URI, so that a program number does not depend on the order in which lilv lists the
    // presets.
    std::sort(presets.begin(), presets.end(), [](const lv2Node& a, const lv2Node& b) {
        return std::strcmp(lilv_node_as_uri(a.get()), lilv_node_as_uri(b.get())) < 0;
    });
    programNames.clear();
    for (const lv2Node& preset : presets) {
        // A preset's label and state may lie in a file of their own, which lilv reads only on
        // request; both the label query below and setProgram's lookup need it loaded.
        lilv_world_load_resource(world.world(), preset.get());
        programName shown{};
        const lv2Node text(lilv_world_get(world.world(), preset.get(), label.get(), nullptr));
        // A preset without a label of its own goes by the end of its URI.
        std::string named = text ? lilv_node_as_string(text.get()) : "";
        if (named.empty()) {
            const std::string uri = lilv_node_as_uri(preset.get());
            // "urn:x:presets#Warm" gives "Warm". With none of the three characters, npos + 1 wraps
            // to 0 and the whole URI is kept.
            named = uri.substr(uri.find_last_of("#/:") + 1);
        }
        copyTerminated(shown.data(), shown.size(), named);
        programNames.push_back(shown);
    }
    if (programNames.empty()) {
        programName shown{};
        copyTerminated(shown.data(), shown.size(), "Default");
        programNames.push_back(shown);
    }
    nPrograms = static_cast<std::int32_t>(programNames.size());
    currentProgram = 0;
}

// Makes the plugin at the given rate from the ports already read, so their values carry over to a
// new instance. The old instance goes first, because it may still point into the features that are
// replaced next. On failure there is no instance left and rate keeps its former value.
bool lv2Machine::instantiate(float at) {
    instance.reset();
    features = std::make_unique<lv2Features>(world, at, blockSize);
    instance.reset(lilv_plugin_instantiate(plugin, at, features->list()));
    if (!instance)
        return false;
    rate = at;
    // The handle exists only once the plugin is made, so the worker is attached now; the interface
    // is null for a plugin that has none.
    features->attachWorker(
        lilv_instance_get_handle(instance.get()),
        static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance.get(), LV2_WORKER__interface)));
    // LV2 wants the ports connected before the plugin runs.
    connectPorts();
    lilv_instance_activate(instance.get());
    return true;
}

// Gives the plugin one address per port, chosen by which buffer is filled. Control ports own no
// buffer and fall through to their value; unconnected ones get null.
void lv2Machine::connectPorts() {
    for (port& p : ports) {
        void* buffer = nullptr;
        if (!p.samples.empty())
            buffer = p.samples.data();
        else if (!p.atoms.empty())
            buffer = p.atoms.data();
        else if (p.events)
            buffer = p.events->port();
        else if (p.kind != port::role::unconnected)
            buffer = &p.value;
        lilv_instance_connect_port(instance.get(), p.index, buffer);
    }
}

float lv2Machine::getParameter(int index) {
    checkParameterIndex(index);
    const port& p = ports[controls[static_cast<std::size_t>(index)]];
    const float span = p.maximum - p.minimum;
    // A port of 0 to 10 standing at 2.5 reads as 0.25. An empty range reads as 0 instead of
    // dividing by zero, and the clamp covers values that a state put outside the range.
    return span > 0.0f ? std::clamp((p.value - p.minimum) / span, 0.0f, 1.0f) : 0.0f;
}

bool lv2Machine::setParameter(int index, float value) {
    checkParameterIndex(index);
    port& p = ports[controls[static_cast<std::size_t>(index)]];
    // The reverse of getParameter. For a whole-number port of 0 to 4, 0.6 gives 2.4, which is
    // rounded to 2 and reads back as 0.5.
    float set = p.minimum + std::clamp(value, 0.0f, 1.0f) * (p.maximum - p.minimum);
    if (p.whole)
        set = std::round(set);
    p.value = set;
    params[static_cast<std::size_t>(index)].value = set;
    return true;
}

// Shows the value in the port's own units, not the 0 to 1 position; text must have room for 64
// bytes.
bool lv2Machine::getParameterDisplay(int index, char* text) {
    checkParameterIndex(index);
    const port& p = ports[controls[static_cast<std::size_t>(index)]];
    std::snprintf(text, 64, "%g", static_cast<double>(p.value));
    return true;
}

void lv2Machine::queue(std::uint8_t status, int channel, int note, std::uint8_t velocity) {
    if (pending >= mostEvents)
        return; // the queue is full: the event is lost, as with a VST plugin
    // Events lie end to end, so the third one starts at byte 6. The status carries the channel in
    // its low four bits: a note-on for channel 3 is 0x90 | 3 = 0x93.
    std::uint8_t* const event = pendingMidi.data() + 3 * pending++;
    event[0] = static_cast<std::uint8_t>(status | (channel & 0x0F));
    event[1] = static_cast<std::uint8_t>(note & 0x7F);
    event[2] = velocity;
}

bool lv2Machine::noteOn(int channel, std::int8_t note, int velocity) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "lv2host");
    if (note < 0)
        return false;
    queue(0x90, channel, note, static_cast<std::uint8_t>(std::clamp(velocity, 0, 127)));
    // Remembered so that noteOff, which is told only the channel, knows what to release. Only the
    // latest note of a channel is kept.
    lastNote[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(note);
    return true;
}

bool lv2Machine::noteOff(int channel) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "lv2host");
    const std::uint8_t note = lastNote[static_cast<std::size_t>(channel)];
    // Nothing is remembered for this channel, so nothing is queued.
    if (note == noNote)
        return false;
    queue(0x80, channel, note, releaseVelocity);
    lastNote[static_cast<std::size_t>(channel)] = noNote;
    return true;
}

bool lv2Machine::noteOffNote(int channel, int note) {
    // A negative note means the channel's last one.
    if (note < 0)
        return noteOff(channel);
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "lv2host");
    queue(0x80, channel, note, releaseVelocity);
    lastNote[static_cast<std::size_t>(channel)] = noNote;
    return true;
}

lv2Machine::port* lv2Machine::portOfSymbol(const char* symbol) {
    for (port& p : ports)
        if (p.symbol == symbol)
            return &p;
    return nullptr;
}

// lilv calls this for each port value in a state that is being restored, with the machine as self.
// A float, double or 32-bit integer is taken, and only if its size agrees with its type; anything
// else, and a symbol that is not a control input, leaves the ports alone. memcpy is used because
// value need not be aligned.
void lv2Machine::setPortValue(const char* symbol, void* self, const void* value, std::uint32_t size,
                              std::uint32_t type) {
    auto& machine = *static_cast<lv2Machine*>(self);
    port* const p = machine.portOfSymbol(symbol);
    if (!p || p->kind != port::role::controlIn)
        return;
    if (type == machine.floatType && size == sizeof(float))
        std::memcpy(&p->value, value, sizeof(float));
    else if (type == machine.doubleType && size == sizeof(double)) {
        double d = 0.0;
        std::memcpy(&d, value, sizeof d);
        p->value = static_cast<float>(d);
    } else if (type == machine.intType && size == sizeof(std::int32_t)) {
        std::int32_t n = 0;
        std::memcpy(&n, value, sizeof n);
        p->value = static_cast<float>(n);
    }
}

// The counterpart of setPortValue, called while a state is being saved. It returns a pointer into
// the port itself, so the value must be read before the ports change. Null with size and type 0
// means there is no value.
const void* lv2Machine::portValue(const char* symbol, void* self, std::uint32_t* size,
                                  std::uint32_t* type) {
    auto& machine = *static_cast<lv2Machine*>(self);
    port* const p = machine.portOfSymbol(symbol);
    if (!p || p->kind != port::role::controlIn) {
        *size = *type = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = machine.floatType;
    return &p->value;
}

bool lv2Machine::setProgram(int program) {
    if (!instance || program < 0 || program >= nPrograms)
        return false;
    currentProgram = program;
    if (presets.empty()) {
        // The ports are connected directly, so the defaults take effect at the next run.
        for (const std::size_t c : controls)
            ports[c].value = ports[c].defaultValue;
        return true;
    }
    LilvState* const state = lilv_state_new_from_world(
        world.world(), world.mapFeature(), presets[static_cast<std::size_t>(program)].get());
    if (!state)
        return false;
    // Restores the plugin's own properties through its state interface and the control values
    // through setPortValue.
    lilv_state_restore(state, instance.get(), setPortValue, this, 0, features->list());
    lilv_state_free(state);
    return true;
}

bool lv2Machine::setSampleRate(int at) {
    // At the present rate the instance is kept and nothing is restored.
    if (!instance || at <= 0 || static_cast<float>(at) == rate)
        return instance != nullptr;
    // The state goes with the plugin: it is taken from the old instance and given to the new.
    LilvState* const kept = lilv_state_new_from_instance(
        plugin, instance.get(), world.mapFeature(), nullptr, nullptr, nullptr, nullptr, portValue,
        this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features->list());
    const bool made = instantiate(static_cast<float>(at));
    // If the new instance could not be made, the saved state is just freed and work gives silence
    // from then on.
    if (made && kept)
        lilv_state_restore(kept, instance.get(), setPortValue, this, 0, features->list());
    if (kept)
        lilv_state_free(kept);
    return made;
}

// Must come before every run: the plugin has overwritten the headers of its output buffers, and
// the inputs still hold the last block's events. It empties them all, then moves the queued notes
// to the MIDI input.
void lv2Machine::prepareSequences() {
    for (port& p : ports) {
        if (p.events)
            p.events->clear();
        if (p.atoms.empty())
            continue;
        auto* const sequence = reinterpret_cast<LV2_Atom_Sequence*>(p.atoms.data());
        if (p.kind == port::role::atomOut) { // the plugin writes up to the capacity
            // The size in an atom header leaves out the 8-byte header itself, so 8192 bytes of
            // buffer are offered as 8184.
            sequence->atom.size =
                static_cast<std::uint32_t>(p.atoms.size() * sizeof(std::uint64_t)) -
                sizeof(LV2_Atom);
            sequence->atom.type = chunkType;
            continue;
        }
        // A sequence that holds only its body header has no events in it.
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->atom.type = sequenceType;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }
    if (midiIn < 0) {
        // Notes for a plugin without a MIDI input are dropped; kept, they would fill the queue for
        // good.
        pending = 0;
        return;
    }
    port& events = ports[static_cast<std::size_t>(midiIn)];
    if (events.events) {
        for (std::size_t e = 0; e < pending; ++e)
            events.events->addMidi(pendingMidi.data() + 3 * e, 3,
                                   static_cast<std::uint16_t>(midiEventType));
        pending = 0;
        return;
    }
    auto* const sequence = reinterpret_cast<LV2_Atom_Sequence*>(events.atoms.data());
    const auto capacity = static_cast<std::uint32_t>(events.atoms.size() * sizeof(std::uint64_t));
    // The append reads the MIDI bytes from directly behind the header, so the two are laid out
    // together.
    struct {
        LV2_Atom_Event head;
        std::uint8_t midi[8];
    } event{};
    for (std::size_t e = 0; e < pending; ++e) {
        // Each queued note falls on the block's first frame, in the order it was queued.
        event.head.time.frames = 0;
        event.head.body.size = 3;
        event.head.body.type = midiEventType;
        std::memcpy(event.midi, pendingMidi.data() + 3 * e, 3);
        // An event takes 16 bytes of header and 3 of MIDI, padded to 24. A full queue of 32 needs
        // 768 bytes, well within the buffer.
        lv2_atom_sequence_append_event(sequence, capacity, &event.head);
    }
    pending = 0;
}

int lv2Machine::work(machineSignal* input, int nSamples) {
    KELVANORIX_ASSERT(input && nSamples, "input && nSamples", "lv2host");
    KELVANORIX_ASSERT(nSamples > 0 && nSamples <= blockSize, "nSamples<=256", "lv2host");
    // Cleared first, so that the result is silence when there is no instance or no audio output.
    for (float* channel : signal.channel)
        zeroSamples(channel, nSamples);
    if (instance) {
        prepareSequences();
        lilv_instance_run(instance.get(), static_cast<std::uint32_t>(nSamples));
        features->endRun();
        for (std::size_t c = 0; c < 2 && !audioOuts.empty(); ++c) {
            // With a single output, min gives index 0 for both sides; outputs past the second are
            // not heard.
            const port& out = ports[audioOuts[std::min(c, audioOuts.size() - 1)]];
            std::copy_n(out.samples.data(), nSamples, signal.channel[c]);
        }
    }
    worked = true;
    return nSamples;
}

// Goes by the declared class alone and reads no ports.
int lv2Machine::probe(const char* uri) {
    lv2World& world = lv2World::shared();
    const LilvPlugin* const found = world.plugin(uri ? uri : "");
    if (!found)
        return 0;
    return world.declaresInstrument(found) ? kindInstrument : kindEffect;
}

machineFactory lv2Machine::factory() {
    return {[] { return std::make_unique<lv2Machine>(); }, probe};
}

} // namespace kelvanorix
