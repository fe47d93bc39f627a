#include "fixturePlugin.h"

#include "fixtureLog.h"
#include "fixtureState.h"
#include "plugins/pluginEntry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace kelvanorix;
using namespace kelvanorix::vst;
using failure = kelvanorix::fixture::description::failure;

namespace kelvanorix::fixture {

namespace {

using namespace vst;

// Pairs a file name, without folder and ending, with what the plugin in that file does.
struct namedFixture {
    std::string_view file;
    description behaviour;
};

const namedFixture fixtures[] = {
    {"recorder", {}},
    {"effect", {.product = "Effect", .flags = effFlagsCanReplacing}},
    {"noEffect", {.returnsEffect = false}},
    {"badMagic", {.magic = 0x12345678}},
    {"noReplacing", {.flags = effFlagsIsSynth}},
    {"mono", {.numInputs = 0, .numOutputs = 1, .leftLevel = 0.25f}},
    {"noOutputs", {.numOutputs = 0}},
    {"manyChannels", {.numInputs = 6, .numOutputs = 4, .leftLevel = 0.5f, .rightLevel = 0.25f}},
    {"neverSilent", {.leftLevel = 0.5f, .rightLevel = 0.5f}},
    {"oldProgramNames", {.indexedProgramNames = false}},
    {"divideByZero", {.dividesByZero = true}},
    {"gated", {.leftLevel = 0.5f, .rightLevel = 0.5f, .gated = true}},
    {"noPrograms", {.product = "", .numPrograms = 0}},
    {"modernEntry", {}},
    {"throws",
     {.leftLevel = 0.5f, .rightLevel = 0.5f, .fails = failure::exception, .failsOnNote = 49}},
    {"crashes", {.leftLevel = 0.5f, .rightLevel = 0.5f, .fails = failure::segmentationFault}},
    {"crashesOnC4",
     {.leftLevel = 0.5f,
      .rightLevel = 0.5f,
      .fails = failure::segmentationFault,
      .failsOnNote = 60}},
    {"aborts", {.leftLevel = 0.5f, .rightLevel = 0.5f, .fails = failure::abort}},
    {"hangs", {.leftLevel = 0.5f, .rightLevel = 0.5f, .fails = failure::hang}},
    {"crashesOnLoad", {.crashesOnLoad = true}},
    {"dynamic", {.leftLevel = 0.5f, .rightLevel = 0.5f, .gated = true, .velocityScaled = true}},
    {"warmsUp", {.leftLevel = 0.5f, .rightLevel = 0.5f, .gated = true, .warmUpFrames = 300000}},
    {"hostile", {.leftLevel = 0.5f, .rightLevel = 0.5f, .gated = true, .hostile = true}},
    {"chunkyCrashesOnC4",
     {.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks,
      .leftLevel = 0.5f,
      .rightLevel = 0.5f,
      .fails = failure::segmentationFault,
      .failsOnNote = 60,
      .keepsChunks = true}},
    {"chunky",
     {.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks,
      .leftLevel = 0.5f,
      .rightLevel = 0.5f,
      .keepsChunks = true}},
    {"withEditor",
     {.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsHasEditor,
      .hasEditor = fixture::description::editor::turnsAKnob}},
    {"editorCrashes",
     {.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsHasEditor,
      .hasEditor = fixture::description::editor::crashes}},
    {"editorHangs",
     {.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsHasEditor,
      .hasEditor = fixture::description::editor::hangs}},
};

// The fixture's name: its file's, without folder and ending, so that a fixture built for
// Windows behaves as the one built here.
std::string_view fileStem() {
#ifdef _WIN32
    // Static because the returned view points into it.
    static char path[MAX_PATH + 1] = {};
    HMODULE self = nullptr;
    // The address of a function in this library finds the library's own module; a null handle
    // would name the program instead. The reference count is left alone, so there is nothing to
    // release afterwards.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&fileStem), &self);
    const std::string_view whole(path, GetModuleFileNameA(self, path, MAX_PATH));
#else
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&fileStem), &info);
    const std::string_view whole = info.dli_fname ? info.dli_fname : "";
#endif
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole text is kept.
    // "/tmp/mono.so" becomes "mono.so" here and "mono" on the next line.
    std::string_view file = whole.substr(whole.find_last_of("/\\") + 1);
    return file.substr(0, file.rfind('.'));
}

const description& lookUp() {
    const std::string_view name = fileStem();
    for (const namedFixture& f : fixtures)
        if (f.file == name)
            return f.behaviour;
    return fixtures[0].behaviour;
}

// The fallback stands in for an unset variable only; one that is set but empty gives empty text.
std::string environmentText(const char* name, const char* otherwise = "") {
    const char* const value = std::getenv(name);
    return value ? value : otherwise;
}

hostileSetup readHostileSetup() {
    hostileSetup setup;
    const std::string names = environmentText("KELVANORIX_HOSTILE_NAMES");
    // One name a line. "A\n\nB" gives "A", "" and "B"; a newline at the very end adds no further
    // name, and empty text gives none at all.
    for (std::size_t from = 0; from < names.size();) {
        const std::size_t end = std::min(names.find('\n', from), names.size());
        setup.names.push_back(names.substr(from, end - from));
        from = end + 1;
    }
    setup.product = environmentText("KELVANORIX_HOSTILE_PRODUCT", "Hostile");
    setup.level = std::strtof(environmentText("KELVANORIX_HOSTILE_LEVEL", "0.5").c_str(), nullptr);
    // A note number from a MIDI byte is never negative, so -1 matches no note that was played.
    setup.oddNote = std::atoi(environmentText("KELVANORIX_HOSTILE_ODD_NOTE", "-1").c_str());
    setup.oddValue =
        std::strtof(environmentText("KELVANORIX_HOSTILE_ODD_VALUE", "0").c_str(), nullptr);
    setup.crashNote = std::atoi(environmentText("KELVANORIX_HOSTILE_CRASH_NOTE", "-1").c_str());
    setup.prints = environmentText("KELVANORIX_HOSTILE_PRINTS");
    setup.helper = environmentText("KELVANORIX_HOSTILE_HELPER");
    setup.loadSeconds = std::atoi(environmentText("KELVANORIX_HOSTILE_LOAD_SECONDS", "0").c_str());
    return setup;
}

} // namespace

// The lookup runs on the first call only, and the reference points into the table, which lasts as
// long as the library is loaded.
const description& thisFixture() {
    static const description& found = lookUp();
    return found;
}

// The environment is read once, at the first call. A test has to set the variables before that,
// since later changes go unseen while the library stays loaded.
const hostileSetup& hostileSettings() {
    static const hostileSetup setup = readHostileSetup();
    return setup;
}

} // namespace kelvanorix::fixture

namespace {

fixture::log recorded;

// One instance. The AEffect lies inside it, so the pointer the host holds is good until effClose
// deletes the whole.
struct plugin {
    AEffect effect{};
    audioMasterCallback host = nullptr;
    // Parameters 0 and 1, which are also the left and right output levels and the content of the
    // chunk.
    float levels[2] = {};
    int program = 0;
    int heldNotes = 0;
    int lastNoteOn = -1;
    int lastVelocity = 127;
    // Counts this instance's frames for the warm-up, whereas framesProcessed in the log adds up
    // those of all instances.
    long framesComputed = 0;
};

plugin* of(AEffect* effect) {
    return static_cast<plugin*>(effect->object);
}

const char* const parameterNames[2] = {"  Left level  ", "Right level"};

// Program index's name as the environment gives it (24 bytes at most, as VST 2 allows).
const char* hostileName(VstInt32 index) {
    // Static so that the returned pointer outlives the call; the next call overwrites the text. An
    // index outside the list gives an empty name.
    static std::string name;
    const std::vector<std::string>& names = fixture::hostileSettings().names;
    name = index >= 0 && static_cast<std::size_t>(index) < names.size()
               ? names[static_cast<std::size_t>(index)].substr(0, 24)
               : std::string();
    return name.c_str();
}

// The host's buffer must have room for the text and its closing zero, as no length is passed. The
// 1 returned tells the host that the opcode was answered.
VstIntPtr writeText(void* ptr, const char* text, std::string& logged) {
    std::strcpy(static_cast<char*>(ptr), text);
    logged = text;
    return 1;
}

void receive(plugin& self, const VstEvents* block) {
    for (int i = 0; i < block->numEvents; ++i) {
        fixture::deliveredEvent delivered;
        std::memcpy(&delivered.event, block->events[i], sizeof delivered.event);
        // Events come before the audio call they belong to, so this is the frame at which that
        // call's block starts.
        delivered.frame = recorded.framesProcessed;
        delivered.blockEvents = block->numEvents;
        recorded.events.push_back(delivered);
        // The mask drops the MIDI channel: 0x93 becomes 0x90, so notes of all channels share one
        // count.
        const unsigned char status = static_cast<unsigned char>(delivered.event.midiData[0]) & 0xF0;
        if (status == 0x90) {
            ++self.heldNotes;
            self.lastNoteOn = static_cast<unsigned char>(delivered.event.midiData[1]);
            self.lastVelocity = static_cast<unsigned char>(delivered.event.midiData[2]);
            if (fixture::thisFixture().hostile && !fixture::hostileSettings().prints.empty()) {
                std::fputs(fixture::hostileSettings().prints.c_str(), stdout);
                std::fflush(stdout);
            }
        } else if (status == 0x80 && self.heldNotes > 0)
            --self.heldNotes;
    }
}

// A write through a null pointer, as a faulty plugin makes it. The undefined-behaviour sanitizer
// is kept out of it so that the sanitizer builds see the same segmentation fault.
[[gnu::no_sanitize("undefined")]] void writeThroughNull() {
    // Both the pointer and its target are volatile, so the compiler can neither assume the address
    // nor drop the write.
    volatile int* volatile target = nullptr;
    *target = 1;
}

// The host receives a pointer to the rectangle, not a copy, so it has to be static to outlive the
// call.
VstIntPtr editorRect(void* ptr) {
    static ERect rect{0, 0, 50, 100};
    if (fixture::thisFixture().hasEditor == fixture::description::editor::none)
        return 0;
    *static_cast<ERect**>(ptr) = &rect;
    return 1;
}

VstIntPtr openEditor(plugin& self) {
    switch (fixture::thisFixture().hasEditor) {
    case fixture::description::editor::none:
        return 0;
    case fixture::description::editor::crashes:
        writeThroughNull();
        return 0;
    case fixture::description::editor::hangs:
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    case fixture::description::editor::turnsAKnob:
        // Calls back into the host while its effEditOpen is still running, so the host must be
        // ready for a resize request at that point.
        self.host(&self.effect, audioMasterSizeWindow, 320, 200, nullptr, 0.0f);
        // Changes the level directly, past setParameter and without telling the host. The log
        // shows no parameter set, and the host learns of the new value only by reading it.
        self.levels[0] = 0.25f;
        return 1;
    }
    return 0;
}

// The levels as the plugin's chunk, unless the environment asks it to go wrong there
// (fixtureState.h): a large state is the levels, then zeros.
VstIntPtr chunkOf(plugin& self, void* ptr) {
    static std::vector<unsigned char> large;
    switch (fixture::failAsStateIsAsked()) {
    case fixture::stateFailure::fail:
        return 0;
    case fixture::stateFailure::huge:
        *static_cast<void**>(ptr) = self.levels;
        return static_cast<VstIntPtr>(fixture::hugeStateBytes);
    case fixture::stateFailure::large:
        large.assign(std::max(fixture::largeStateBytes(), sizeof self.levels), 0);
        std::memcpy(large.data(), self.levels, sizeof self.levels);
        *static_cast<void**>(ptr) = large.data();
        return static_cast<VstIntPtr>(large.size());
    default:
        *static_cast<void**>(ptr) = self.levels;
        return sizeof self.levels;
    }
}

VstIntPtr dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                     float opt) {
    plugin& self = *of(effect);
    const fixture::description& d = fixture::thisFixture();
    recorded.calls.push_back({opcode, index, value, opt, {}});
    std::string& text = recorded.calls.back().text;
    char buffer[64];
    switch (opcode) {
    case effGetVstVersion:
        return 2400;
    case effGetProductString:
        return writeText(ptr, d.hostile ? fixture::hostileSettings().product.c_str() : d.product,
                         text);
    case effGetParamName:
        return writeText(ptr, parameterNames[index], text);
    case effGetParamLabel:
        return writeText(ptr, " amp", text);
    case effGetParamDisplay:
        std::snprintf(buffer, sizeof buffer, "%.3f", self.levels[index]);
        return writeText(ptr, buffer, text);
    case effGetProgramNameIndexed:
        if (!d.indexedProgramNames)
            return 0;
        if (d.hostile)
            return writeText(ptr, hostileName(index), text);
        std::snprintf(buffer, sizeof buffer, "Program %d", index);
        return writeText(ptr, buffer, text);
    case effGetProgramName:
        if (d.hostile)
            return writeText(ptr, hostileName(self.program), text);
        std::snprintf(buffer, sizeof buffer, "Program %d", self.program);
        return writeText(ptr, buffer, text);
    case effSetProgram:
        self.program = static_cast<int>(value);
        return 0;
    case effProcessEvents:
        receive(self, static_cast<const VstEvents*>(ptr));
        return 1;
    case effGetChunk:
        if (!d.keepsChunks)
            return 0;
        return chunkOf(self, ptr);
    case effSetChunk:
        if (d.keepsChunks && value == sizeof self.levels)
            std::memcpy(self.levels, ptr, sizeof self.levels);
        return 1;
    case effEditGetRect:
        return editorRect(ptr);
    case effEditOpen:
        return openEditor(self);
    case effClose:
        --recorded.instances;
        delete &self;
        return 0;
    default:
        return 0;
    }
}

// What a plugin that goes wrong in its audio call does.
void fail(const fixture::description& d) {
    switch (d.fails) {
    case failure::exception:
        throw std::runtime_error("the fixture throws on note " + std::to_string(d.failsOnNote));
    case failure::segmentationFault:
        writeThroughNull();
        break;
    case failure::abort:
        std::abort();
    // Never returns, but sleeps between rounds so that the hanging thread takes hardly any
    // processor time.
    case failure::hang:
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    case failure::none:
        break;
    }
}

// The tests go in order: a gated fixture without a held note is silent, then a warming-up one,
// then the hostile level replaces the parameters. Scaled by velocity, a level of 0.5 at velocity
// 64 gives 0.5 * 64 / 127, about 0.252.
float levelOf(const plugin& self, int channel) {
    const fixture::description& d = fixture::thisFixture();
    if (d.gated && self.heldNotes == 0)
        return 0.0f;
    // The count grows only at the end of a block, so a block that crosses the limit is silent
    // throughout. With 300000 frames in blocks of 512, the block starting at 299520 is silent and
    // the one starting at 300032 sounds.
    if (self.framesComputed < d.warmUpFrames)
        return 0.0f;
    if (d.hostile)
        return fixture::hostileSettings().level;
    return d.velocityScaled ? self.levels[channel] * static_cast<float>(self.lastVelocity) / 127.0f
                            : self.levels[channel];
}

// True makes the older process call, which adds to what the outputs hold; false makes
// processReplacing, which overwrites them.
template <bool accumulate>
void render(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    plugin& self = *of(effect);
    const fixture::description& d = fixture::thisFixture();
    ++recorded.audioCalls;
    // A negative failsOnNote fails on any held note; otherwise the latest note started must be the
    // one named. This comes before any output is written, so a block that fails by exception adds
    // no frames to the counts.
    if (self.heldNotes > 0 && (d.failsOnNote < 0 || self.lastNoteOn == d.failsOnNote))
        fail(d);
    if (d.hostile && self.heldNotes > 0 && self.lastNoteOn == fixture::hostileSettings().crashNote)
        writeThroughNull();
    // Volatile keeps the compiler from working out the division below beforehand, so it really
    // happens in the audio call.
    volatile float zero = 0.0f;
    // Every declared channel is touched, as a careless plugin would.
    float sink = 0.0f;
    for (int c = 0; c < d.numInputs; ++c)
        for (int i = 0; i < frames; ++i)
            sink += inputs[c][i];
    for (int c = 0; c < d.numOutputs; ++c) {
        // Channels past the second take the left level: manyChannels starts out with 0.5, 0.25,
        // 0.5 and 0.5.
        const float level = d.dividesByZero && c == 0 ? 1.0f / zero : levelOf(self, c < 2 ? c : 0);
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = accumulate ? outputs[c][i] + level : level;
        // Only the first frame of each block gets the odd value, which replaces the sample even in
        // the adding version. The check on frames keeps an empty block from being written to.
        if (d.hostile && self.heldNotes > 0 && frames > 0 &&
            self.lastNoteOn == fixture::hostileSettings().oddNote)
            outputs[c][0] = fixture::hostileSettings().oddValue;
    }
    (void)sink;
    recorded.framesProcessed += frames;
    self.framesComputed += frames;
}

// The value is stored as given, without limiting it to 0 to 1; the index must be 0 or 1.
void setParameter(AEffect* effect, VstInt32 index, float value) {
    recorded.parameterSets.push_back({index, value});
    of(effect)->levels[index] = value;
}

float getParameter(AEffect* effect, VstInt32 index) {
    ++recorded.parameterGets;
    return of(effect)->levels[index];
}

} // namespace

AEffect* kelvanorix::createPlugin(audioMasterCallback host) {
    const fixture::description& d = fixture::thisFixture();
    if (d.crashesOnLoad)
        writeThroughNull();
    // Leaves before an instance is made, so a refused load does not change the count of instances.
    if (!d.returnsEffect)
        return nullptr;
    // std::system waits for the command to end, so the helper has finished its own run before the
    // delay below begins.
    if (d.hostile && !fixture::hostileSettings().helper.empty())
        std::system(fixture::hostileSettings().helper.c_str());
    if (d.hostile)
        std::this_thread::sleep_for(std::chrono::seconds(fixture::hostileSettings().loadSeconds));
    // The host owns the instance from here on through the returned effect and gives it back with
    // effClose.
    auto* self = new plugin;
    self->host = host;
    self->levels[0] = d.leftLevel;
    self->levels[1] = d.rightLevel;
    AEffect& e = self->effect;
    e.magic = d.magic;
    e.dispatcher = dispatcher;
    e.process = render<true>;
    e.processReplacing = render<false>;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    // The hostile fixture has as many programs as names, so each valid program index finds its
    // name in hostileName.
    e.numPrograms =
        d.hostile ? static_cast<VstInt32>(fixture::hostileSettings().names.size()) : d.numPrograms;
    e.numParams = 2;
    e.numInputs = d.numInputs;
    e.numOutputs = d.numOutputs;
    e.flags = d.flags;
    e.object = self;
    e.uniqueID = 0x4B76;
    // Taken back by effClose, so the count returns to zero once the host has closed every effect.
    ++recorded.instances;
    return &e;
}

extern "C" {

// Exported by its plain C name so that a test can look it up in the loaded library. The pointer is
// to the live log, not a copy, and ends when the library is unloaded.
__attribute__((visibility("default"))) fixture::log* fixtureLog() {
    return &recorded;
}
}
