// Tiny CLAP plugins that show the host's behaviour, all in one file (fixtures.clap):
// - "kelvanorix.fixture.sine": an instrument on one stereo port, CLAP's own note events, a
//   "Level" parameter (0 to 1, 0.5 at first) and its level as its state;
// - "kelvanorix.fixture.midiMono": the same on one mono port, taking only MIDI, that crashes on
//   C4 (note 60);
// - "kelvanorix.fixture.only44k": the sine that will not start at any rate but 44100 Hz;
// - "kelvanorix.fixture.effect": an effect, which makes no notes;
// - "kelvanorix.fixture.processError", "kelvanorix.fixture.undefined": the sine failing every
//   block, answering CLAP_PROCESS_ERROR or writing NaN; "kelvanorix.fixture.noInit", the sine
//   that will not initialise.
// The sine's presets come from a preset provider of the file (preset-discovery) and load
// through its preset-load extension: "Loud" (0.9) and "Quiet" (0.1) inside the plugin, and a
// preset file for each .kvpreset in the presets/ folder beside the file (a level as text).
// Each tells the host what it was given through the log extension (--verbose shows it). The
// sine has an editor (the gui extension, on X11 and Win32) that makes no window of its own: it
// says it is 300 by 150, asks for 320 by 200 as it shows, and registers a timer of 10 ms whose
// first tick sets its level to 0.125, so that a test sees the host run it.
#include "claphost/clapInterface.h"
#include "tests/plugins/fixtureState.h"
#include "tests/plugins/sineVoices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace kelvanorix;

// The id differs from the parameter's index, 0, so a host that sends one in place of the other
// gets nowhere: take() ignores the event and the value query answers false.
constexpr clap::clap_id levelId = 7;

// The folder of preset files beside the file, as the entry was told where it is.
std::string presetFolder;

// Each list carries no count, so the closing nullptr is what ends it for a reader.
const char* const instrumentFeatures[] = {"instrument", "synthesizer", nullptr};
const char* const effectFeatures[] = {"audio-effect", nullptr};

// The position here is the index the factory counts by, while create() searches by id. The end of
// an id also picks the behaviour (".undefined", "only44k", "effect"), so renaming one changes what
// its plugin does.
const clap::pluginDescriptor descriptors[] = {
    {clap::hostVersion, "kelvanorix.fixture.sine", "Fixture Sine", "Kelvanorix", "", "", "", "1",
     "", instrumentFeatures},
    {clap::hostVersion, "kelvanorix.fixture.midiMono", "Fixture MIDI Mono", "Kelvanorix", "", "",
     "", "1", "", instrumentFeatures},
    {clap::hostVersion, "kelvanorix.fixture.only44k", "Fixture Only 44k", "Kelvanorix", "", "", "",
     "1", "", instrumentFeatures},
    {clap::hostVersion, "kelvanorix.fixture.effect", "Fixture Effect", "Kelvanorix", "", "", "",
     "1", "", effectFeatures},
    {clap::hostVersion, "kelvanorix.fixture.processError", "Fixture Process Error", "Kelvanorix",
     "", "", "", "1", "", instrumentFeatures},
    {clap::hostVersion, "kelvanorix.fixture.undefined", "Fixture Undefined", "Kelvanorix", "", "",
     "", "1", "", instrumentFeatures},
    {clap::hostVersion, "kelvanorix.fixture.noInit", "Fixture No Init", "Kelvanorix", "", "", "",
     "1", "", instrumentFeatures},
};

// One plugin as the host holds it: the host sees only the plugin member, whose pluginData points
// back to the whole, so an instance must stay where it was made. Parameter events, states, presets
// and the timer all write level; a voice is given it as it starts and render() is not, so a change
// is for the notes that follow.
struct instance {
    clap::plugin plugin{};
    const clap::host* host = nullptr;
    std::string id;
    bool mono = false;
    bool midi = false;
    bool effect = false;
    double rate = 44100.0;
    double level = 0.5;
    fixture::sineVoices voices;
    clap::clap_id timer = clap::invalidId;
};

// Works from the moment create() has set pluginData, which it does before the host gets the
// pointer. The callbacks receive a const plugin, yet the instance reached through the void pointer
// can be changed.
instance& self(const clap::plugin* p) {
    return *static_cast<instance*>(p->pluginData);
}

// Looks the log extension up at each call and keeps no pointer; with a host that has none, the
// text is dropped.
void say(const instance& s, const std::string& text) {
    const auto* const log =
        static_cast<const clap::hostLog*>(s.host->getExtension(s.host, clap::extLog));
    if (log)
        log->log(s.host, 0, (s.id + ": " + text).c_str());
}

// The one way in for events, shared by process() and the parameters' flush, so a level changes
// alike whether or not audio runs.
void take(instance& s, const clap::eventHeader* e) {
    // An event type means something only within its space, so the same number from another space
    // must not be read as one of these.
    if (e->spaceId != clap::coreEventSpace)
        return;
    if (e->type == clap::eventParamValue) {
        // The cast relies on each record beginning with its header; the type, checked first, tells
        // which record it is.
        const auto* const p = reinterpret_cast<const clap::eventParamValueRecord*>(e);
        if (p->paramId == levelId)
            s.level = p->value;
    } else if (e->type == clap::eventNoteOn && !s.midi) {
        // CLAP gives velocity from 0 to 1 already, so it goes on unscaled, unlike the MIDI one
        // below.
        const auto* const n = reinterpret_cast<const clap::eventNote*>(e);
        s.voices.start(n->key, n->velocity, s.level);
    } else if (e->type == clap::eventNoteOff && !s.midi) {
        s.voices.stop(reinterpret_cast<const clap::eventNote*>(e)->key);
    } else if (e->type == clap::eventMidi && s.midi) {
        const auto* const m = reinterpret_cast<const clap::eventMidiRecord*>(e);
        // Drops the channel from the status byte: 0x93, a note-on for the fourth channel, becomes
        // 0x90, so all channels play the same voices.
        const int kind = m->data[0] & 0xF0;
        // A MIDI note-on of velocity 0 is a note-off: 0x90 with velocity 0 fails this test and
        // reaches the stop below, so it neither sounds nor crashes on note 60.
        if (kind == 0x90 && m->data[2] > 0) {
            if (m->data[1] == 60)
                fixture::writeThroughNull();
            // Brings 0 to 127 into the range of CLAP's own notes: 127 gives 1.0 and 64 about
            // 0.504.
            s.voices.start(m->data[1], m->data[2] / 127.0, s.level);
        } else if (kind == 0x80 || kind == 0x90) {
            s.voices.stop(m->data[1]);
        }
    }
}

std::int32_t process(const clap::plugin* p, const clap::process* block) {
    instance& s = self(p);
    // The whole list is taken before any frame is rendered, so an event's time within the block
    // has no effect: a note stamped at frame 40 is already with the voices at frame 0.
    for (std::uint32_t i = 0; i < block->inEvents->size(block->inEvents); ++i)
        take(s, block->inEvents->get(block->inEvents, i));
    // Checked after the events, so a block without outputs still changes the level and the notes.
    if (block->audioOutputsCount == 0)
        return clap::processError;
    const clap::audioBuffer& out = block->audioOutputs[0];
    if (s.effect) {
        // The host's buffer may hold anything, so silence has to be written; the input is never
        // read.
        for (std::uint32_t c = 0; c < out.channelCount; ++c)
            std::memset(out.data32[c], 0, block->framesCount * sizeof(float));
        return clap::processContinue;
    }
    s.voices.render(out.data32, static_cast<int>(out.channelCount),
                    static_cast<int>(block->framesCount), s.rate);
    // Overwrites the sound but still answers continue, so only a host that looks at the samples
    // notices. The ".processError" plugin is the reverse: proper samples under a failing answer.
    if (s.id.ends_with(".undefined"))
        for (std::uint32_t c = 0; c < out.channelCount; ++c)
            std::fill_n(out.data32[c], block->framesCount, std::nanf(""));
    return s.id.ends_with(".processError") ? clap::processError : clap::processContinue;
}

// The count is a truth value made a number: an instrument has 0 inputs and 1 output, the effect 1
// of each.
const clap::pluginAudioPorts audioPorts = {
    [](const clap::plugin* p, bool input) -> std::uint32_t { return !input || self(p).effect; },
    [](const clap::plugin* p, std::uint32_t index, bool input, clap::audioPortInfo* info) {
        if (index != 0)
            return false;
        *info = {};
        info->id = input ? 1 : 2;
        std::snprintf(info->name, sizeof info->name, "%s", input ? "in" : "out");
        info->flags = clap::audioPortIsMain;
        // The channel count and the port type both follow mono and have to agree: 1 with "mono", 2
        // with "stereo".
        info->channelCount = self(p).mono ? 1 : 2;
        info->portType = self(p).mono ? "mono" : "stereo";
        // No input shares its buffer with the output, so the host is not invited to process in
        // place.
        info->inPlacePair = clap::invalidId;
        return true;
    }};

const clap::pluginNotePorts notePorts = {
    [](const clap::plugin* p, bool input) -> std::uint32_t { return input && !self(p).effect; },
    [](const clap::plugin* p, std::uint32_t index, bool input, clap::notePortInfo* info) {
        if (index != 0 || !input)
            return false;
        *info = {};
        info->id = 1;
        // The same midi flag decides which notes take() hears, so the one dialect offered is the
        // one that works; notes in the other are ignored.
        info->supportedDialects = self(p).midi ? clap::noteDialectMidi : clap::noteDialectClap;
        info->preferredDialect = info->supportedDialects;
        std::snprintf(info->name, sizeof info->name, "notes");
        return true;
    }};

const clap::pluginParams params = {
    [](const clap::plugin*) -> std::uint32_t { return 1; },
    [](const clap::plugin*, std::uint32_t index, clap::paramInfo* info) {
        if (index != 0)
            return false;
        *info = {};
        info->id = levelId;
        std::snprintf(info->name, sizeof info->name, "Level");
        info->minValue = 0.0;
        info->maxValue = 1.0;
        info->defaultValue = 0.5;
        return true;
    },
    [](const clap::plugin* p, clap::clap_id id, double* value) {
        if (id != levelId)
            return false;
        *value = self(p).level;
        return true;
    },
    [](const clap::plugin*, clap::clap_id, double value, char* text, std::uint32_t capacity) {
        // Shows the value as a whole percentage: 0.5 becomes "50 %". The next entry, which would
        // read text back, refuses all text.
        std::snprintf(text, capacity, "%.0f %%", value * 100.0);
        return true;
    },
    [](const clap::plugin*, clap::clap_id, const char*, double*) { return false; },
    [](const clap::plugin* p, const clap::inputEvents* in, const clap::outputEvents*) {
        // Flush lets changes arrive while no blocks are processed; nothing is ever sent back
        // through the output events.
        for (std::uint32_t i = 0; i < in->size(in); ++i)
            take(self(p), in->get(in, i));
    }};

// Its level, unless the environment asks it to go wrong (fixtureState.h).
bool saveState(const clap::plugin* p, const clap::ostream* stream) {
    const double level = self(p).level;
    // The environment is asked at each save, so one instance can save well at one time and fail at
    // another.
    switch (fixture::failAsStateIsAsked()) {
    case fixture::stateFailure::fail:
        return false;
    case fixture::stateFailure::huge: // the size alone: a host that copied it would crash
        return stream->write(stream, &level, fixture::hugeStateBytes) ==
               static_cast<std::int64_t>(fixture::hugeStateBytes);
    default:
        // The state is the bare bytes of one double, with no header or version, and loading
        // expects the same. A stream that takes fewer bytes in this one write makes the save fail.
        return stream->write(stream, &level, sizeof level) == sizeof level;
    }
}

const clap::pluginState state = {saveState, [](const clap::plugin* p, const clap::istream* stream) {
                                     // Read into a local first, so a state that is too short is
                                     // refused with the present level untouched.
                                     double level = 0.0;
                                     if (stream->read(stream, &level, sizeof level) != sizeof level)
                                         return false;
                                     self(p).level = level;
                                     return true;
                                 }};

// The entries are matched by position, not by name, so their order must stay that of the gui
// struct.
const clap::pluginGui gui = {
    [](const clap::plugin*, const char* api, bool floating) {
        // Both conditions count: a floating window is refused even on a known window system.
        return !floating && (std::strcmp(api, clap::windowApiX11) == 0 ||
                             std::strcmp(api, clap::windowApiWin32) == 0);
    },
    [](const clap::plugin*, const char** api, bool* floating) {
        *api = clap::windowApiX11;
        *floating = false;
        return true;
    },
    [](const clap::plugin*, const char*, bool floating) { return !floating; },
    [](const clap::plugin* p) {
        instance& s = self(p);
        const auto* const timers = static_cast<const clap::hostTimerSupport*>(
            s.host->getExtension(s.host, clap::extTimerSupport));
        // The editor may be destroyed without having been shown, when no timer exists. Setting the
        // id back to invalid afterwards keeps a second call from unregistering it twice.
        if (timers && s.timer != clap::invalidId)
            timers->unregisterTimer(s.host, s.timer);
        s.timer = clap::invalidId;
    },
    [](const clap::plugin*, double) { return true; },
    [](const clap::plugin*, std::uint32_t* width, std::uint32_t* height) {
        *width = 300;
        *height = 150;
        return true;
    },
    [](const clap::plugin*) { return false; },
    [](const clap::plugin*, clap::guiResizeHints*) { return false; },
    [](const clap::plugin*, std::uint32_t*, std::uint32_t*) { return false; },
    [](const clap::plugin*, std::uint32_t, std::uint32_t) { return true; },
    [](const clap::plugin*, const clap::window* window) { return window != nullptr; },
    [](const clap::plugin*, const clap::window*) { return false; },
    [](const clap::plugin*, const char*) {},
    [](const clap::plugin* p) {
        instance& s = self(p);
        const auto* const asked =
            static_cast<const clap::hostGui*>(s.host->getExtension(s.host, clap::extGui));
        const auto* const timers = static_cast<const clap::hostTimerSupport*>(
            s.host->getExtension(s.host, clap::extTimerSupport));
        // Showing needs both host extensions, and the timer's id is kept for the destroy entry,
        // which alone ends the timer.
        if (!asked || !timers || !timers->registerTimer(s.host, 10, &s.timer))
            return false;
        // The host's answer to the resize becomes the answer to show. The size entry goes on
        // saying 300 by 150 whatever the host decides.
        return asked->requestResize(s.host, 320, 200);
    },
    [](const clap::plugin*) { return true; }};

// Takes any timer id and acts on every tick, so a level set by other means while the timer runs
// lasts only until the next one.
const clap::pluginTimerSupport timerSupport = {
    [](const clap::plugin* p, clap::clap_id) { self(p).level = 0.125; }};

// A preset file's level, or -1.
double levelInFile(const char* path) {
    // Stays -1 for a null path or a file that cannot be opened, which callers take as a refusal.
    double level = -1.0;
    if (path)
        std::ifstream(path) >> level;
    return level;
}

const clap::pluginPresetLoad presetLoad = {
    [](const clap::plugin* p, std::uint32_t kind, const char* location, const char* key) {
        // A negative level stands for "not found" in both branches, so an unknown key, a missing
        // key or another kind of location ends in one refusal that leaves the present level alone.
        double level = -1.0;
        if (kind == clap::presetLocationPlugin && key)
            level = std::strcmp(key, "loud") == 0 ? 0.9 : std::strcmp(key, "quiet") == 0 ? 0.1 : -1;
        else if (kind == clap::presetLocationFile)
            level = levelInFile(location);
        if (level < 0.0)
            return false;
        self(p).level = level;
        return true;
    }};

// Ids are compared by content, as the host passes strings of its own. Presets and the editor
// belong to the sine alone, and the effect offers no note ports; a null answer tells the host that
// an extension is absent.
const void* extension(const clap::plugin* p, const char* id) {
    if (self(p).id.ends_with(".sine") && std::strcmp(id, clap::extPresetLoad) == 0)
        return &presetLoad;
    if (self(p).id.ends_with(".sine") && std::strcmp(id, clap::extGui) == 0)
        return &gui;
    if (std::strcmp(id, clap::extTimerSupport) == 0)
        return &timerSupport;
    if (std::strcmp(id, clap::extAudioPorts) == 0)
        return &audioPorts;
    if (std::strcmp(id, clap::extNotePorts) == 0 && !self(p).effect)
        return &notePorts;
    if (std::strcmp(id, clap::extParams) == 0)
        return &params;
    if (std::strcmp(id, clap::extState) == 0)
        return &state;
    return nullptr;
}

// An id not in the table gives null and allocates nothing.
const clap::plugin* create(const clap::pluginFactory*, const clap::host* host, const char* id) {
    for (const clap::pluginDescriptor& d : descriptors) {
        if (std::strcmp(d.id, id) != 0)
            continue;
        auto made = std::make_unique<instance>();
        made->host = host;
        made->id = id;
        made->mono = made->midi = made->id.ends_with("midiMono");
        made->effect = made->id.ends_with("effect");
        clap::plugin& p = made->plugin;
        p.desc = &d;
        // Points into the heap object, whose address stays the same when the unique_ptr lets go of
        // it below.
        p.pluginData = made.get();
        p.init = [](const clap::plugin* plugin) { return !self(plugin).id.ends_with(".noInit"); };
        // The temporary unique_ptr deletes the instance as the statement ends, and the plugin
        // struct goes with it.
        p.destroy = [](const clap::plugin* plugin) { std::unique_ptr<instance>{&self(plugin)}; };
        p.activate = [](const clap::plugin* plugin, double rate, std::uint32_t minFrames,
                        std::uint32_t maxFrames) {
            instance& s = self(plugin);
            // Said before the rate is judged, so the log also shows an activation that is then
            // refused.
            say(s, "activate " + std::to_string(static_cast<int>(rate)) + " " +
                       std::to_string(minFrames) + " " + std::to_string(maxFrames));
            if (s.id.ends_with("only44k") && rate != 44100.0)
                return false;
            // Kept for process(), which gets no rate with its blocks; a refused rate leaves the
            // former one in place.
            s.rate = rate;
            return true;
        };
        p.deactivate = [](const clap::plugin*) {};
        p.startProcessing = [](const clap::plugin*) { return true; };
        p.stopProcessing = [](const clap::plugin*) {};
        p.reset = [](const clap::plugin*) {};
        p.process = process;
        p.getExtension = extension;
        p.onMainThread = [](const clap::plugin*) {};
        // Ownership passes to the host here and ends in destroy. The pointer is to the member, not
        // to the instance, which is why self() goes through pluginData.
        return &made.release()->plugin;
    }
    return nullptr;
}

const clap::presetProviderDescriptor providerDescriptor = {
    clap::hostVersion, "kelvanorix.fixture.presets", "Fixture presets", "Kelvanorix"};

const clap::universalPluginId sineId = {"clap", "kelvanorix.fixture.sine"};

// Runs as the provider's init, with the indexer that the factory stored in providerData. The
// structs below live only for this call, and the declarations stop at the first one refused.
bool declare(const clap::presetProvider* provider) {
    const auto* const indexer = static_cast<const clap::presetIndexer*>(provider->providerData);
    const clap::presetFiletype type = {"Fixture preset", "", "kvpreset"};
    const clap::presetLocation inside = {0, "Factory", clap::presetLocationPlugin, nullptr};
    // This text belongs to presetFolder, so the entry's init must have set the folder before the
    // provider runs.
    const clap::presetLocation files = {0, "Files", clap::presetLocationFile, presetFolder.c_str()};
    return indexer->declareFiletype(indexer, &type) && indexer->declareLocation(indexer, &inside) &&
           indexer->declareLocation(indexer, &files);
}

bool metadata(const clap::presetProvider*, std::uint32_t kind, const char* location,
              const clap::presetMetadataReceiver* receiver) {
    if (kind == clap::presetLocationPlugin) {
        // The keys must match those presetLoad compares with: "loud" found here is what later
        // loads 0.9.
        for (const auto& [name, key] : {std::pair{"Loud", "loud"}, std::pair{"Quiet", "quiet"}}) {
            receiver->beginPreset(receiver, name, key);
            // The plugin id applies to the preset begun last, so each preset needs its own after
            // beginPreset.
            receiver->addPluginId(receiver, &sineId);
        }
        return true;
    }
    // Uses the same reader as loading, so a file without a usable answer there is not listed here
    // either.
    if (levelInFile(location) < 0.0)
        return false;
    receiver->beginPreset(receiver, nullptr, nullptr); // a preset file names itself
    receiver->addPluginId(receiver, &sineId);
    return true;
}

const clap::presetDiscoveryFactory presetFactory = {
    [](const clap::presetDiscoveryFactory*) -> std::uint32_t { return 1; },
    [](const clap::presetDiscoveryFactory*,
       std::uint32_t index) -> const clap::presetProviderDescriptor* {
        return index == 0 ? &providerDescriptor : nullptr;
    },
    [](const clap::presetDiscoveryFactory*, const clap::presetIndexer* indexer,
       const char* id) -> const clap::presetProvider* {
        if (std::strcmp(id, providerDescriptor.id) != 0)
            return nullptr;
        auto made = std::make_unique<clap::presetProvider>();
        made->desc = &providerDescriptor;
        // The cast is needed only because providerData is not const; declare() reads it back as
        // const.
        made->providerData = const_cast<clap::presetIndexer*>(indexer);
        made->init = declare;
        made->destroy = [](const clap::presetProvider* provider) {
            std::unique_ptr<const clap::presetProvider>{provider};
        };
        made->getMetadata = metadata;
        made->getExtension = [](const clap::presetProvider*, const char*) -> const void* {
            return nullptr;
        };
        // From here the host owns the provider, until it calls the destroy set above.
        return made.release();
    }};

const clap::pluginFactory factory = {
    [](const clap::pluginFactory*) -> std::uint32_t { return std::size(descriptors); },
    [](const clap::pluginFactory*, std::uint32_t index) -> const clap::pluginDescriptor* {
        return index < std::size(descriptors) ? &descriptors[index] : nullptr;
    },
    create};

} // namespace

// A host finds this by its symbol name, so it needs C linkage and default visibility; a plain
// const at namespace scope would stay internal to the file.
extern "C" __attribute__((visibility("default"))) const clap::pluginEntry clap_entry = {
    clap::hostVersion,
    [](const char* path) {
        // The path names the plugin file itself: "/a/fixtures.clap" gives "/a/presets".
        presetFolder = (std::filesystem::path(path).parent_path() / "presets").string();
        return true;
    },
    [] {},
    [](const char* id) -> const void* {
        // One entry serves two factories, told apart by id: the first makes the plugins, the
        // second their preset provider.
        if (std::strcmp(id, clap::pluginFactoryId) == 0)
            return &factory;
        if (std::strcmp(id, clap::presetDiscoveryFactoryId) == 0)
            return &presetFactory;
        return nullptr;
    }};
