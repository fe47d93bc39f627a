/*
 * Declares the records through which host and plugin call each other across a library boundary.
 * The host gets a factory from the entry, creates a plugin with its own host record, and each side
 * then asks the other for extensions by string id. Notes and parameter changes travel as events
 * inside a process call. Nothing here runs: field order, field types and the numbers of constants
 * are a binary contract, so a change to any of them compiles but breaks plugins already built.
 */
#pragma once

// The part of the CLAP binary interface this host speaks, declared from the published
// interface: a plain C interface of records of function pointers. Names follow the interface's
// own, without its clap_ prefix (the namespace says it); every record's layout is the
// interface's, field by field, so that real plugins work.

#include <cstddef>
#include <cstdint>

namespace kelvanorix::clap {

using clap_id = std::uint32_t;
// All bits set, so it must not be given out as the id of a real parameter, port or timer.
inline constexpr clap_id invalidId = 0xFFFFFFFF;
// These two sizes set the length of arrays inside the records below, so changing one shifts the
// fields after it.
inline constexpr std::size_t nameSize = 256;
inline constexpr std::size_t pathSize = 1024;

struct version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The version this host was written against; plugins of any 1.x version load.
inline constexpr version hostVersion = {1, 2, 2};

// Declared ahead because the factory and the two records refer to each other by pointer.
struct host;
struct plugin;

// The library's export "clap_entry".
struct pluginEntry {
    version clapVersion;
    // Comes before getFactory, and deinit comes last, once nothing made by the library is in use.
    bool (*init)(const char* pluginPath);
    void (*deinit)();
    // Returns an untyped pointer, or null for an unknown id; the id decides which factory record
    // the caller may cast it to.
    const void* (*getFactory)(const char* factoryId);
};

struct pluginDescriptor {
    version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    // The underscore is needed because the record already uses the type version, and a member of
    // that name would change its meaning within the struct.
    const char* version_;
    const char* description;
    const char* const* features; // ends with a null pointer
};

inline constexpr const char* pluginFactoryId = "clap.plugin-factory";
inline constexpr const char* featureInstrument = "instrument";

// Each function takes the factory itself as its first argument, as a C interface has no this; the
// other records follow the same pattern.
struct pluginFactory {
    std::uint32_t (*getPluginCount)(const pluginFactory* factory);
    const pluginDescriptor* (*getPluginDescriptor)(const pluginFactory* factory,
                                                   std::uint32_t index);
    // The host record is kept by the plugin, so it must outlive it. The result is null on failure,
    // and a new plugin still needs its init.
    const plugin* (*createPlugin)(const pluginFactory* factory, const host* host,
                                  const char* pluginId);
};

// Filled in by the host and read by the plugin, which passes it back as the first argument of each
// call.
struct host {
    version clapVersion;
    // Belongs to the host, which finds its own object through it; the plugin leaves it alone.
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version_;
    const void* (*getExtension)(const host* host, const char* extensionId);
    void (*requestRestart)(const host* host);
    void (*requestProcess)(const host* host);
    void (*requestCallback)(const host* host);
};

// Events: a header, then the event's own fields.
inline constexpr std::uint16_t coreEventSpace = 0;

// The values are written out because they cross the binary boundary, and the underlying type
// matches the header's type field. They hold only when spaceId is coreEventSpace.
enum eventType : std::uint16_t {
    eventNoteOn = 0,
    eventNoteOff = 1,
    eventNoteChoke = 2,
    eventNoteEnd = 3,
    eventNoteExpression = 4,
    eventParamValue = 5,
    eventParamMod = 6,
    eventParamGestureBegin = 7,
    eventParamGestureEnd = 8,
    eventTransport = 9,
    eventMidi = 10,
    eventMidiSysex = 11,
    eventMidi2 = 12,
};

// The first member of each event, so a pointer to the header can be cast to the full record once
// spaceId and type have been checked.
struct eventHeader {
    // Lets a receiver copy or step over an event whose type it does not know.
    std::uint32_t size; // of the whole event, header included
    std::uint32_t time; // frame within the block
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};

// Serves note on, off, choke and end alike; the header's type tells which. Six bytes of padding
// follow key, so that velocity starts at byte 32.
struct eventNote {
    eventHeader header;
    std::int32_t noteId; // -1: any
    std::int16_t portIndex;
    std::int16_t channel; // 0 to 15, -1: any
    std::int16_t key;     // 0 to 127, -1: any
    double velocity;      // 0 to 1
};

// The suffix keeps the record apart from the enumerator eventParamValue, which would hide a type
// of the same name.
struct eventParamValueRecord {
    eventHeader header;
    clap_id paramId;
    // The pointer the plugin gave in paramInfo, handed back unchanged so that it can find the
    // parameter without a search.
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    // In the parameter's own range, minValue to maxValue, not scaled to 0 to 1.
    double value;
};

struct eventMidiRecord {
    eventHeader header;
    std::uint16_t portIndex;
    // One short MIDI message, status byte first; a note on for key 60 on the first channel is
    // 0x90, 60, velocity.
    std::uint8_t data[3];
};

// A list read by index from 0 to size() - 1, with the events ordered by time. The pointers from
// get belong to the list and are valid only during the call it was passed to.
struct inputEvents {
    void* ctx;
    std::uint32_t (*size)(const inputEvents* list);
    const eventHeader* (*get)(const inputEvents* list, std::uint32_t index);
};

struct outputEvents {
    void* ctx;
    // The receiver must copy an event it wants to keep, as the caller may reuse the memory; false
    // means it was not taken.
    bool (*tryPush)(const outputEvents* list, const eventHeader* event);
};

// One port's audio: an array of channelCount pointers, each to one channel's frames. The samples
// are in data32 or data64, whichever is not null.
struct audioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    // Bit n says that channel n holds one value throughout: 2 marks the second channel. It is only
    // a hint, so the samples must be filled in all the same.
    std::uint64_t constantMask;
};

struct process {
    std::int64_t steadyTime;
    // Sets the length of each channel buffer and the bound on event times: with 512 frames, times
    // run from 0 to 511.
    std::uint32_t framesCount;
    const void* transport; // none: the host runs no transport
    const audioBuffer* audioInputs;
    audioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const inputEvents* inEvents;
    const outputEvents* outEvents;
};

// Has the width of the value that plugin::process returns, so the two can be compared directly.
enum processStatus : std::int32_t {
    processError = 0,
    processContinue = 1,
    processContinueIfNotQuiet = 2,
    processTail = 3,
    processSleep = 4,
};

// Calls come in a fixed order: init, activate, startProcessing, any number of process calls, then
// stopProcessing, deactivate and destroy.
struct plugin {
    const pluginDescriptor* desc;
    void* pluginData;
    bool (*init)(const plugin* plugin);
    void (*destroy)(const plugin* plugin);
    // Fixes the rate and the bounds on framesCount; a longer block or another rate needs
    // deactivate and a new activate.
    bool (*activate)(const plugin* plugin, double sampleRate, std::uint32_t minFrames,
                     std::uint32_t maxFrames);
    void (*deactivate)(const plugin* plugin);
    bool (*startProcessing)(const plugin* plugin);
    void (*stopProcessing)(const plugin* plugin);
    void (*reset)(const plugin* plugin);
    // The type is written clap::process because the member of the same name hides it here.
    std::int32_t (*process)(const plugin* plugin, const clap::process* process);
    // The pointer belongs to the plugin and must not be used after destroy; null means the
    // extension is not supported.
    const void* (*getExtension)(const plugin* plugin, const char* id);
    void (*onMainThread)(const plugin* plugin);
};

// audio-ports
inline constexpr const char* extAudioPorts = "clap.audio-ports";
// A bit to test in audioPortInfo's flags, not a value to compare with the whole field.
inline constexpr std::uint32_t audioPortIsMain = 1u << 0;

struct audioPortInfo {
    clap_id id;
    // Text stored in place, so the host supplies the memory and the plugin must end it with a zero
    // byte within nameSize.
    char name[nameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    clap_id inPlacePair;
};

struct pluginAudioPorts {
    std::uint32_t (*count)(const plugin* plugin, bool isInput);
    bool (*get)(const plugin* plugin, std::uint32_t index, bool isInput, audioPortInfo* info);
};

struct hostAudioPorts {
    bool (*isRescanFlagSupported)(const host* host, std::uint32_t flag);
    void (*rescan)(const host* host, std::uint32_t flags);
};

// note-ports
inline constexpr const char* extNotePorts = "clap.note-ports";
// The dialects are bits, joined in supportedDialects; preferredDialect holds just one of them.
inline constexpr std::uint32_t noteDialectClap = 1u << 0;
inline constexpr std::uint32_t noteDialectMidi = 1u << 1;

struct notePortInfo {
    clap_id id;
    std::uint32_t supportedDialects;
    std::uint32_t preferredDialect;
    char name[nameSize];
};

struct pluginNotePorts {
    std::uint32_t (*count)(const plugin* plugin, bool isInput);
    bool (*get)(const plugin* plugin, std::uint32_t index, bool isInput, notePortInfo* info);
};

struct hostNotePorts {
    std::uint32_t (*supportedDialects)(const host* host);
    void (*rescan)(const host* host, std::uint32_t flags);
};

// params
inline constexpr const char* extParams = "clap.params";
// Only the bits this host names are given, so 1, 4 and 8 are here and a plugin may set others.
inline constexpr std::uint32_t paramIsStepped = 1u << 0;
inline constexpr std::uint32_t paramIsHidden = 1u << 2;
inline constexpr std::uint32_t paramIsReadonly = 1u << 3;

// The id, not the index, names a parameter in values and events, since indexes may change when the
// list is rescanned.
struct paramInfo {
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct pluginParams {
    std::uint32_t (*count)(const plugin* plugin);
    bool (*getInfo)(const plugin* plugin, std::uint32_t index, paramInfo* info);
    bool (*getValue)(const plugin* plugin, clap_id id, double* value);
    // Writes at most capacity bytes into text, closing zero included.
    bool (*valueToText)(const plugin* plugin, clap_id id, double value, char* text,
                        std::uint32_t capacity);
    bool (*textToValue)(const plugin* plugin, clap_id id, const char* text, double* value);
    // Carries parameter changes both ways when no process call does; the two must not run at the
    // same time.
    void (*flush)(const plugin* plugin, const inputEvents* in, const outputEvents* out);
};

struct hostParams {
    void (*rescan)(const host* host, std::uint32_t flags);
    void (*clear)(const host* host, clap_id id, std::uint32_t flags);
    void (*requestFlush)(const host* host);
};

// state
inline constexpr const char* extState = "clap.state";

// read returns how many bytes it gave, 0 at the end and a negative number on error. It may give
// fewer than size, so a reader has to loop until it has them all.
struct istream {
    void* ctx;
    std::int64_t (*read)(const istream* stream, void* buffer, std::uint64_t size);
};

struct ostream {
    void* ctx;
    // May take fewer bytes than size, so a writer continues from the count returned; a negative
    // number is an error.
    std::int64_t (*write)(const ostream* stream, const void* buffer, std::uint64_t size);
};

struct pluginState {
    bool (*save)(const plugin* plugin, const ostream* stream);
    bool (*load)(const plugin* plugin, const istream* stream);
};

struct hostState {
    void (*markDirty)(const host* host);
};

// log, thread-check, latency
inline constexpr const char* extLog = "clap.log";
inline constexpr const char* extThreadCheck = "clap.thread-check";
inline constexpr const char* extLatency = "clap.latency";

struct hostLog {
    void (*log)(const host* host, std::int32_t severity, const char* message);
};

struct hostThreadCheck {
    bool (*isMainThread)(const host* host);
    bool (*isAudioThread)(const host* host);
};

struct hostLatency {
    void (*changed)(const host* host);
};

// timer-support, posix-fd-support: what an editor runs on without a loop of its own
inline constexpr const char* extTimerSupport = "clap.timer-support";
inline constexpr const char* extPosixFdSupport = "clap.posix-fd-support";
// Bits that can be joined: 1 | 2 = 3 watches for both reading and writing. The error bit is also
// used when reporting what happened.
inline constexpr std::uint32_t posixFdRead = 1u << 0;
inline constexpr std::uint32_t posixFdWrite = 1u << 1;
inline constexpr std::uint32_t posixFdError = 1u << 2;

struct pluginTimerSupport {
    void (*onTimer)(const plugin* plugin, clap_id timerId);
};

struct hostTimerSupport {
    // The host chooses the id and writes it through timerId; the plugin gets it back in onTimer.
    bool (*registerTimer)(const host* host, std::uint32_t periodMs, clap_id* timerId);
    bool (*unregisterTimer)(const host* host, clap_id timerId);
};

struct pluginPosixFdSupport {
    void (*onFd)(const plugin* plugin, int fd, std::uint32_t flags);
};

struct hostPosixFdSupport {
    bool (*registerFd)(const host* host, int fd, std::uint32_t flags);
    bool (*modifyFd)(const host* host, int fd, std::uint32_t flags);
    bool (*unregisterFd)(const host* host, int fd);
};

// gui
inline constexpr const char* extGui = "clap.gui";
// Compared as text, so the spelling must match exactly; the id also tells which member of window's
// union is in use.
inline constexpr const char* windowApiX11 = "x11";
inline constexpr const char* windowApiWin32 = "win32";

struct window {
    const char* api;
    // All members share the same bytes, so only the one that api names may be read.
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

// Three bools and one byte of padding come first, so the widths start at byte 4.
struct guiResizeHints {
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

// create comes first and destroy last. An embedded editor is given its window by setParent before
// show; setTransient and suggestTitle are for floating ones.
struct pluginGui {
    bool (*isApiSupported)(const plugin* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi)(const plugin* plugin, const char** api, bool* isFloating);
    bool (*create)(const plugin* plugin, const char* api, bool isFloating);
    void (*destroy)(const plugin* plugin);
    bool (*setScale)(const plugin* plugin, double scale);
    bool (*getSize)(const plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*canResize)(const plugin* plugin);
    bool (*getResizeHints)(const plugin* plugin, guiResizeHints* hints);
    // Changes the size in place to the nearest one the plugin accepts, without applying it;
    // setSize applies it.
    bool (*adjustSize)(const plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*setSize)(const plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool (*setParent)(const plugin* plugin, const window* window);
    bool (*setTransient)(const plugin* plugin, const window* window);
    void (*suggestTitle)(const plugin* plugin, const char* title);
    bool (*show)(const plugin* plugin);
    bool (*hide)(const plugin* plugin);
};

struct hostGui {
    void (*resizeHintsChanged)(const host* host);
    // True means the request was accepted, so the plugin should not resize itself on false.
    bool (*requestResize)(const host* host, std::uint32_t width, std::uint32_t height);
    bool (*requestShow)(const host* host);
    bool (*requestHide)(const host* host);
    void (*closed)(const host* host, bool wasDestroyed);
};

// preset-discovery (a factory of the entry) and preset-load (a plugin's extension): the presets a
// plugin's providers declare, and loading one of them.
inline constexpr const char* presetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
// The draft spelling, for plugins built before the id was settled; a host has to ask for both.
inline constexpr const char* presetDiscoveryFactoryIdCompat =
    "clap.preset-discovery-factory/draft-2";
inline constexpr const char* extPresetLoad = "clap.preset-load";
inline constexpr const char* extPresetLoadCompat = "clap.preset-load.draft/2";
// Decides how a location string is read: as a path for a file, and as null for presets inside the
// plugin.
inline constexpr std::uint32_t presetLocationFile = 0;
inline constexpr std::uint32_t presetLocationPlugin = 1;

struct universalPluginId {
    const char* abi; // "clap"
    const char* id;
};

// Filled in by the host and called by a provider during getMetadata. Each beginPreset opens a
// preset, and the calls after it describe that one until the next; on false the provider should
// stop.
struct presetMetadataReceiver {
    void* receiverData;
    void (*onError)(const presetMetadataReceiver* receiver, std::int32_t osError,
                    const char* message);
    // loadKey tells apart several presets in one location and goes back to the plugin in
    // fromLocation.
    bool (*beginPreset)(const presetMetadataReceiver* receiver, const char* name,
                        const char* loadKey);
    void (*addPluginId)(const presetMetadataReceiver* receiver, const universalPluginId* id);
    void (*setSoundpackId)(const presetMetadataReceiver* receiver, const char* id);
    void (*setFlags)(const presetMetadataReceiver* receiver, std::uint32_t flags);
    void (*addCreator)(const presetMetadataReceiver* receiver, const char* creator);
    void (*setDescription)(const presetMetadataReceiver* receiver, const char* description);
    void (*setTimestamps)(const presetMetadataReceiver* receiver, std::uint64_t created,
                          std::uint64_t modified);
    void (*addFeature)(const presetMetadataReceiver* receiver, const char* feature);
    void (*addExtraInfo)(const presetMetadataReceiver* receiver, const char* key,
                         const char* value);
};

struct presetFiletype {
    const char* name;
    const char* description;
    const char* fileExtension; // without the '.'; empty or null: every file
};

struct presetLocation {
    std::uint32_t flags;
    const char* name;
    std::uint32_t kind;   // presetLocationFile or presetLocationPlugin
    const char* location; // a file or folder; null for presets inside the plugin
};

struct presetSoundpack {
    std::uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepageUrl;
    const char* vendor;
    const char* imagePath;
    std::uint64_t releaseTimestamp;
};

struct presetProviderDescriptor {
    version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
};

// init runs first and declares file types and locations through the indexer; getMetadata is then
// called for what was declared, and destroy ends the provider.
struct presetProvider {
    const presetProviderDescriptor* desc;
    void* providerData;
    bool (*init)(const presetProvider* provider);
    void (*destroy)(const presetProvider* provider);
    bool (*getMetadata)(const presetProvider* provider, std::uint32_t locationKind,
                        const char* location, const presetMetadataReceiver* receiver);
    const void* (*getExtension)(const presetProvider* provider, const char* id);
};

// Supplied by the host when it creates a provider, and must stay valid until that provider is
// destroyed.
struct presetIndexer {
    version clapVersion;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version_;
    void* indexerData;
    bool (*declareFiletype)(const presetIndexer* indexer, const presetFiletype* filetype);
    bool (*declareLocation)(const presetIndexer* indexer, const presetLocation* location);
    bool (*declareSoundpack)(const presetIndexer* indexer, const presetSoundpack* soundpack);
    const void* (*getExtension)(const presetIndexer* indexer, const char* id);
};

struct presetDiscoveryFactory {
    std::uint32_t (*count)(const presetDiscoveryFactory* factory);
    const presetProviderDescriptor* (*getDescriptor)(const presetDiscoveryFactory* factory,
                                                     std::uint32_t index);
    // providerId is the id from one of the descriptors; the result is null on failure and
    // otherwise needs init before use.
    const presetProvider* (*create)(const presetDiscoveryFactory* factory,
                                    const presetIndexer* indexer, const char* providerId);
};

struct pluginPresetLoad {
    bool (*fromLocation)(const plugin* plugin, std::uint32_t locationKind, const char* location,
                         const char* loadKey);
};

// How the host hears the outcome of fromLocation; location and loadKey name the preset meant.
struct hostPresetLoad {
    void (*onError)(const host* host, std::uint32_t locationKind, const char* location,
                    const char* loadKey, std::int32_t osError, const char* message);
    void (*loaded)(const host* host, std::uint32_t locationKind, const char* location,
                   const char* loadKey);
};

// The layouts of 64-bit systems, the only ones hosted; a 32-bit build compiles alone.
static_assert(sizeof(void*) != 8 || sizeof(eventHeader) == 16);
// The fields end at byte 26, and padding to 32 puts velocity on an 8-byte boundary: 32 + 8 = 40.
static_assert(sizeof(void*) != 8 || sizeof(eventNote) == 40);
// Padding comes twice: 4 bytes before cookie, and 6 after key, which ends at 42, so value takes
// bytes 48 to 55.
static_assert(sizeof(void*) != 8 || sizeof(eventParamValueRecord) == 56);
// 16 + 2 + 3 = 21, rounded up to the header's alignment of 4.
static_assert(sizeof(void*) != 8 || sizeof(eventMidiRecord) == 24);
static_assert(sizeof(void*) != 8 || sizeof(audioBuffer) == 32);
static_assert(sizeof(void*) != 8 || sizeof(process) == 64);
// 16 covers id, flags and cookie and 24 the three doubles, so the sum is 1320 with no padding.
static_assert(sizeof(void*) != 8 || sizeof(paramInfo) == 16 + nameSize + pathSize + 24);
// Padding brings 268 to 272 for the pointer, and the 284 bytes in use round up to 288.
static_assert(sizeof(void*) != 8 || sizeof(audioPortInfo) == 288);

} // namespace kelvanorix::clap
