/*
 * Gives the host and its plugins one agreed memory layout: the result codes, the interface IDs
 * with bytesOf to lay them out, the records passed between the two sides, and the function tables.
 * A factory creates a component, whose processor is fed ProcessData blocks, while a controller
 * describes the parameters and creates the editor's view. The order of virtual functions and of
 * fields is the contract, so nothing may be inserted, removed or reordered. The assertions at the
 * end check the sizes of some records, but not the order of their fields or of any function table.
 */
#pragma once

// The part of the VST3 binary interface this host speaks, declared from the published
// interface. VST3 is a COM-like interface: each interface is a table of functions in a fixed
// order, reached through the object's first pointer, which a C++ class of pure virtual
// functions without a virtual destructor lays out alike on every compiler this builds with. An
// interface is named by a 16-byte ID (its four 32-bit words, laid out in COM's byte order on
// Windows and in plain big-endian order elsewhere). Names are the interface's own.
//
// 64-bit only: 32-bit Windows plugins (whose functions are __stdcall) are not hosted.

#include <array>
#include <cstdint>

namespace kelvanorix::vst3 {

using int8 = std::int8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = std::int32_t;
using TBool = std::uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32;
using ParamValue = double;
using SpeakerArrangement = uint64;
using TUID = std::array<char, 16>;

#ifdef _WIN32
// Picks the branch bytesOf takes; with the wrong one, queryInterface would be asked for IDs that
// no plugin knows.
inline constexpr bool comByteOrder = true;
// COM's own codes here. They are written unsigned because they do not fit a positive int32; the
// cast makes them negative.
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
#else
inline constexpr bool comByteOrder = false;
// The failure codes differ from the Windows ones, and some are positive, so compare with the names
// and not with numbers or a sign.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
#endif
inline constexpr tresult kResultOk = 0;
// The same value as kResultOk, so a yes and a success cannot be told apart; kResultFalse is
// nonzero but not negative, which a test for negative codes would let through.
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;

// The four words of an ID, as IDs are written in text and in preset files.
struct uid {
    // Held as numbers, so the same constant serves both byte orders; only bytesOf makes the bytes
    // that go to a plugin.
    uint32 words[4];
};

// An ID's 16 bytes as this platform's plugins lay them out.
constexpr TUID bytesOf(uid id) {
    TUID t{};
    // Writes one byte of a word: shift 24 takes the highest byte, shift 0 the lowest.
    const auto put = [&t](int at, uint32 word, int shift) {
        t[static_cast<std::size_t>(at)] = static_cast<char>((word >> shift) & 0xFF);
    };
    if (comByteOrder) {
        // The first word goes lowest byte first; the second is two 16-bit halves, the high half
        // first, each lowest byte first. IBStream's C3BF6EA2 30994752 becomes A2 6E BF C3 99 30 52
        // 47.
        put(0, id.words[0], 0), put(1, id.words[0], 8), put(2, id.words[0], 16);
        put(3, id.words[0], 24), put(4, id.words[1], 16), put(5, id.words[1], 24);
        put(6, id.words[1], 0), put(7, id.words[1], 8);
    } else {
        // Both words go highest byte first: the same ID starts C3 BF 6E A2 30 99 47 52.
        for (int i = 0; i < 4; ++i)
            put(i, id.words[0], 24 - 8 * i), put(4 + i, id.words[1], 24 - 8 * i);
    }
    // COM treats the last eight bytes as a plain array, so they are alike on both platforms:
    // 9B6BF990 1EE33E9B gives 9B 6B F9 90 1E E3 3E 9B.
    for (int i = 0; i < 4; ++i)
        put(8 + i, id.words[2], 24 - 8 * i), put(12 + i, id.words[3], 24 - 8 * i);
    return t;
}

// The words of an ID laid out as bytes (the inverse of bytesOf).
uid wordsOf(const char* bytes);

// The first three slots of every table below. A virtual destructor would add slots and shift the
// rest, so objects are let go with release and not with delete through these pointers.
class FUnknown {
public:
    // Static, so it takes no room in the object or its table; each interface hides its base's ID
    // with its own.
    static constexpr uid iid = {{0x00000000, 0x00000000, 0xC0000000, 0x00000046}};
    // iid points at 16 raw bytes, which may include zeros, not at text. On success the object
    // comes with a reference that the caller must release.
    virtual tresult queryInterface(const char* iid, void** object) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
};

class IBStream : public FUnknown {
public:
    static constexpr uid iid = {{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B}};
    enum { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    // The count may be passed as null by a caller who does not need it, so an implementation tests
    // it before writing; the same goes for write and for seek's result.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;
};

class IPluginBase : public FUnknown {
public:
    static constexpr uid iid = {{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625}};
    // Comes before other use of the object, and terminate before its last release; the context is
    // how the plugin reaches the host's own interfaces.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};

// cid is raw bytes without a terminator, so it is compared over its full 16 bytes. The fields add
// up without padding: 16 + 4 + 32 + 64 = 116.
struct PClassInfo {
    char cid[16];
    int32 cardinality;
    char category[32];
    char name[64];
};

struct PClassInfo2 {
    char cid[16];
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// A factory may list controller classes beside its audio ones, so a class is chosen by comparing
// the text of its category with this.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";

class IPluginFactory : public FUnknown {
public:
    static constexpr uid iid = {{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F}};
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both IDs are typed as strings but are 16 raw bytes, as bytesOf gives them; string functions
    // would stop at the first zero byte.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** object) = 0;
};

// Deriving appends to the base's table: three slots of FUnknown and four of IPluginFactory put
// getClassInfo2 in the eighth. A factory may lack it, so it is asked for through queryInterface.
class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr uid iid = {{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB}};
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr uid iid = {{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931}};
    // The record it fills is not declared here, hence void*. The function must stay even if
    // uncalled, since it holds the slot before setHostContext.
    virtual tresult getClassInfoUnicode(int32 index, void* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
};

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };

struct BusInfo {
    int32 mediaType;
    int32 direction;
    int32 channelCount;
    String128 name;
    int32 busType;
    uint32 flags;
};

struct RoutingInfo {
    int32 mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase {
public:
    static constexpr uid iid = {{0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802}};
    // Names the class the factory is asked to create as controller; a plugin may instead implement
    // component and controller in one object, found through queryInterface.
    virtual tresult getControllerClassId(char* classId) = 0;
    virtual tresult setIoMode(int32 mode) = 0;
    virtual int32 getBusCount(int32 type, int32 direction) = 0;
    virtual tresult getBusInfo(int32 type, int32 direction, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& in, RoutingInfo& out) = 0;
    // Buses start inactive, so the host turns on those it uses before setActive.
    virtual tresult activateBus(int32 type, int32 direction, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

// Arrangements are masks with one bit per speaker: mono is a speaker of its own at bit 19, not the
// left one, and stereo is bits 0 and 1. The number of set bits is the channel count.
inline constexpr SpeakerArrangement kSpeakerMono = 1ull << 19;
inline constexpr SpeakerArrangement kSpeakerStereo = 0x3;

enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // An upper limit for numSamples in later process calls; a longer block needs a new
    // setupProcessing.
    int32 maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, set when that channel is silent: 0x3 marks both channels of a stereo
    // bus. The 64-bit type puts four bytes of padding after numChannels.
    uint64 silenceFlags;
    // Holds floats only when the setup asked for kSample32. One pointer can stand for the union
    // because both of its members are of pointer size.
    float** channelBuffers32; // in a union with double** channelBuffers64
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    // Runs from 0 to 1, not 0 to 127: MIDI velocity 80 is 80 / 127, about 0.63.
    float velocity;
    int32 length;
    int32 noteId;
};

// Not a shortened NoteOnEvent: velocity sits at byte 4 here and at byte 8 there, and noteId at 8
// instead of 16, so type must be read before either member of the union.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct Event {
    enum EventTypes : uint16 { kNoteOnEvent = 0, kNoteOffEvent = 1 };
    enum EventFlags : uint16 { kIsLive = 1 << 0 };
    int32 busIndex;
    // Counted in frames from the start of the block, so it stays below the block's numSamples.
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    uint16 type;
    // The fields before it end at byte 20, and the alignment moves the union to 24. Without it
    // Event would still measure 48 bytes, so the assertion below would not notice the shift.
    union alignas(8) { // aligned as the interface's other events, which hold pointers
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        unsigned char largest[24]; // the largest of those, of which this host sends none
    };
};

class IEventList : public FUnknown {
public:
    static constexpr uid iid = {{0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44}};
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
};

// The changes of one parameter within one block, as points of frame offset and normalized value.
class IParamValueQueue : public FUnknown {
public:
    static constexpr uid iid = {{0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA}};
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    static constexpr uid iid = {{0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D}};
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

struct ProcessContext {
    // Most of these bits say which fields below hold a value. Playing with a tempo and a time
    // signature is 2 + 1024 + 8192 = 9218; a field whose bit is clear is to be ignored.
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kTimeSigValid = 1 << 13,
        kContTimeValid = 1 << 17,
    };
    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continousTimeSamples;
    // Counted in quarter notes: at a tempo of 120 and 44100 Hz, frame 22050 is 1.0.
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    struct {
        std::uint8_t keyNote;
        std::uint8_t rootNote;
        int16 chordMask;
    } chord;
    int32 smpteOffsetSubframes;
    struct {
        uint32 framesPerSecond;
        uint32 flags;
    } frameRate;
    int32 samplesToNextClock;
};

// Five int32 take 20 bytes, four of padding follow, then seven pointers: 24 + 56 = 80.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // May be 0, which hands over parameter changes without rendering audio.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
public:
    static constexpr uid iid = {{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D}};
    // A plugin may refuse the request and keep or adapt its own layout, so after any answer but
    // kResultTrue the host reads back getBusArrangement before sizing its buffers.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                       SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult getBusArrangement(int32 direction, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    // The order is setupProcessing while inactive, then setActive, then this, then process;
    // stopping runs the other way.
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    // The largest uint32 stands for an endless tail, so adding this to a 32-bit frame count can
    // overflow.
    virtual uint32 getTailSamples() = 0;
};

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Steps, not values: 0 is continuous, and 127 means 128 values. Value 5 of those is then 5 /
    // 127, about 0.039, normalized.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    int32 unitId;
    int32 flags;
};

// Implemented by the host and called by the controller, usually from its editor.
class IComponentHandler : public FUnknown {
public:
    static constexpr uid iid = {{0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6}};
    enum RestartFlags : int32 {
        kReloadComponent = 1 << 0,
        kIoChanged = 1 << 1,
        kParamValuesChanged = 1 << 2,
        kLatencyChanged = 1 << 3,
    };
    virtual tresult beginEdit(ParamID id) = 0;
    // The processor does not learn of the edit by itself: the host has to pass the value on
    // through inputParameterChanges.
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
};

class IPlugView;

class IEditController : public IPluginBase {
public:
    static constexpr uid iid = {{0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E}};
    // Takes what the component's getState wrote, not the controller's own state, so that both
    // halves agree. The stream must be back at its start, as it is read from where it stands.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // As a parameter String128 is a bare pointer, so the compiler does not check its size; the
    // caller must provide room for 128 characters.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                          String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, char16* string,
                                          ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The view comes with a reference that the caller owns, or is null when there is none;
    // openEditor tests for that.
    virtual IPlugView* createView(FIDString name) = 0;
};

class IAttributeList : public FUnknown {
public:
    static constexpr uid iid = {{0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4}};
    using AttrID = const char*;
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const char16* string) = 0;
    // The size is in bytes, not characters: a String128 is 256.
    virtual tresult getString(AttrID id, char16* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands out a pointer instead of filling a buffer, so the bytes belong to the list and must be
    // copied to be kept.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
public:
    static constexpr uid iid = {{0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613}};
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

// The host connects both ways, giving each of component and controller the other, when they are
// separate objects.
class IConnectionPoint : public FUnknown {
public:
    static constexpr uid iid = {{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1}};
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
};

// What the plugin may look for in the context given to initialize or setHostContext.
class IHostApplication : public FUnknown {
public:
    static constexpr uid iid = {{0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5}};
    virtual tresult getName(String128 name) = 0;
    // Lets a plugin have the host make the IMessage and IAttributeList objects it sends; both IDs
    // are raw bytes.
    virtual tresult createInstance(char* cid, char* iid, void** object) = 0;
};

using UnitID = int32;
using ProgramListID = int32;
inline constexpr UnitID kRootUnitId = 0;
// Marks a unit without programs. It has to be negative because 0 can be a real list's ID.
inline constexpr ProgramListID kNoProgramListId = -1;

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown {
public:
    static constexpr uid iid = {{0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1}};
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    // Takes a list's ID, not its index: getProgramListInfo turns the one into the other.
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex,
                                   const char* attributeId, String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(int32 type, int32 dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// Edges, not a size: width is right - left, and openEditor falls back to its own size when either
// difference is not positive.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

class IPlugFrame;

// openEditor sets the frame before attached, so the view can already use it there; closeEditor
// calls removed before clearing the frame and letting go of the view.
class IPlugView : public FUnknown {
public:
    static constexpr uid iid = {{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29}};
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // parent is the window handle itself; for X11 it is the window's number carried in a pointer,
    // not an address to read.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    static constexpr uid iid = {{0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3}};
    // The view asks and the host decides: it resizes its window, then tells the view through
    // onSize.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// Linux: the host's loop, which an editor's timers and file descriptors run on.
class IEventHandler : public FUnknown {
public:
    static constexpr uid iid = {{0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983}};
    virtual void onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
public:
    static constexpr uid iid = {{0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9}};
    virtual void onTimer() = 0;
};

// The plugin finds this through queryInterface on the frame. What it registers runs when the host
// serves the loop, as idleEditor does, so a host that stops idling freezes the editor.
class IRunLoop : public FUnknown {
public:
    static constexpr uid iid = {{0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389}};
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

// The layouts of 64-bit systems, the only ones hosted; a 32-bit build compiles alone.
static_assert(sizeof(void*) != 8 || sizeof(PClassInfo) == 116);
// The first half makes the check pass on 32-bit builds. Here the fields of PClassInfo take 116,
// then 4 + 128 + 3 * 64 more make 440.
static_assert(sizeof(void*) != 8 || sizeof(PClassInfo2) == 440);
static_assert(sizeof(void*) != 8 || sizeof(BusInfo) == 276);
static_assert(sizeof(void*) != 8 || sizeof(ProcessSetup) == 24);
static_assert(sizeof(void*) != 8 || sizeof(AudioBusBuffers) == 24);
static_assert(sizeof(void*) != 8 || sizeof(Event) == 48);
static_assert(sizeof(void*) != 8 || sizeof(ProcessData) == 80);
// The ID and three strings take 4 + 768 bytes and stepCount 4, so the double falls on 776 without
// padding.
static_assert(sizeof(void*) != 8 || sizeof(ParameterInfo) == 792);
static_assert(sizeof(void*) != 8 || sizeof(UnitInfo) == 268);
static_assert(sizeof(void*) != 8 || sizeof(ViewRect) == 16);

} // namespace kelvanorix::vst3
