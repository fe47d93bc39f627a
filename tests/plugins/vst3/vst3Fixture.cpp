// Tiny VST3 plugins that show the host's behaviour, all in one module (fixtures.vst3):
// - "Fixture Sine": an instrument on one stereo bus whose controller is an object of its own
//   (connected to the component through their connection points); its "Level" parameter (0 to
//   1, 0.5 at first) is the sine's, and its root unit has a program list ("Loud" 0.9, "Medium"
//   0.5, "Quiet" 0.1) chosen by a program-change parameter. The component's state is its level,
//   the controller's its program. Its view makes no window of its own: it says it is 300 by
//   150, asks its frame for 320 by 200 as it is attached, and registers a timer of 10 ms on the
//   frame's run loop (Linux) whose first tick sets the controller's level to 0.125.
// - "Fixture Crash": one object that is component, processor and controller, on one mono bus,
//   that crashes on C4 (note 60).
// - "Fixture Effect": an effect, which takes audio and makes no notes.
// - "Fixture Process Error", "Fixture Undefined": the single object, not crashing, failing every
//   block (its process answers kResultFalse) or writing NaN; "Fixture No Init", one whose
//   initialize fails.
#include "tests/plugins/fixtureState.h"
#include "tests/plugins/sineVoices.h"
#include "vst3host/vst3Interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace kelvanorix::vst3;
namespace fixture = kelvanorix::fixture;

// Each id stands both in the classes table and in a comparison in createInstance, so the two must
// change together. They must also differ from one another, because createInstance takes the first
// id that matches.
constexpr uid sineId = {{0x4B564E58, 0x53494E45, 0x00000000, 0x00000001}};
constexpr uid sineControllerId = {{0x4B564E58, 0x53494E45, 0x00000000, 0x00000002}};
constexpr uid crashId = {{0x4B564E58, 0x43524153, 0x48000000, 0x00000003}};
constexpr uid effectId = {{0x4B564E58, 0x45464645, 0x43540000, 0x00000004}};
constexpr uid processErrorId = {{0x4B564E58, 0x50524F43, 0x45525200, 0x00000005}};
constexpr uid undefinedId = {{0x4B564E58, 0x554E4445, 0x46000000, 0x00000006}};
constexpr uid noInitId = {{0x4B564E58, 0x4E4F494E, 0x49540000, 0x00000007}};

// These ids are shared by the controllers, which publish them in getParameterInfo, and by
// player::changes, which looks for them in a block's queues. A value sent under another id is
// passed over there.
constexpr ParamID levelParameter = 1;
constexpr ParamID programParameter = 100;
constexpr ProgramListID programList = 1;
// Indexed by program number, in the order of programNames below. A third or fifth entry would also
// need the 2 and 3 written into the step count, the clamps, the index checks and the list info.
constexpr double programLevels[] = {0.9, 0.5, 0.1};
const char* const programNames[] = {"Loud", "Medium", "Quiet"};

// Compares all 16 raw bytes, since an id may hold zero bytes, at which a string comparison would
// stop. A null iid matches nothing.
bool same(const char* iid, uid id) {
    const TUID bytes = bytesOf(id);
    return iid && std::memcmp(iid, bytes.data(), 16) == 0;
}

// Widens the text one char at a time, which suits plain ASCII only. Copying stops after 127
// characters, so that the closing zero still fits in the field's 128.
void put(String128 field, const char* text) {
    std::size_t i = 0;
    for (; text[i] && i < 127; ++i)
        field[i] = static_cast<char16>(text[i]);
    field[i] = 0;
}

// Counts its references and ends with the last, as plugins' objects do.
template <class self> struct counted {
    // Starts at 1, the reference of whoever made the object. createInstance gives that one back
    // after its query, while createView passes it on to the caller.
    uint32 references = 1;
    uint32 up() { return ++references; }
    // The count lives inside the object it ends, so what is left is copied to a local first and
    // the member is not touched after the deletion. The object is deleted as its own concrete
    // type, which is why self is a template parameter.
    uint32 down(self* object) {
        const uint32 left = --references;
        if (left == 0)
            std::unique_ptr<self>{object};
        return left;
    }
};

// What plays: the processor side every instrument shares.
struct player {
    // Replaced by the host's rate in setupProcessing. Both the pitch and the length of the fade
    // are worked out from it, so a wrong rate shows in a recording as a wrong note.
    double rate = 44100.0;
    // Read as a note starts and fixed into that voice's amplitude, so a later change is heard from
    // the next note on and not in those already sounding.
    double level = 0.5;
    bool crashesOnC4 = false;
    // How every block fails, where it does.
    enum class failure { none, processFails, undefined };
    failure fails = failure::none;
    fixture::sineVoices voices;

    // Takes only the last point of each queue and ignores its offset, so a parameter has one value
    // for the whole block. A null list means no changes.
    void changes(IParameterChanges* in) {
        for (int32 i = 0; in && i < in->getParameterCount(); ++i) {
            IParamValueQueue* const q = in->getParameterData(i);
            int32 offset = 0;
            ParamValue value = 0.0;
            // An empty queue is skipped before its last point is asked for, as the index would be
            // -1.
            if (!q || q->getPointCount() == 0 ||
                q->getPoint(q->getPointCount() - 1, offset, value) != kResultOk)
                continue;
            if (q->getParameterId() == levelParameter)
                level = value;
            else if (q->getParameterId() == programParameter)
                level = programLevels[std::clamp(static_cast<int>(value * 2.0 + 0.5), 0, 2)];
        }
    }
    // Events act in list order and their offsets within the block are not used: a note sent
    // anywhere in a block sounds from its first frame.
    void events(IEventList* in) {
        for (int32 i = 0; in && i < in->getEventCount(); ++i) {
            Event e{};
            if (in->getEvent(i, e) != kResultOk)
                continue;
            // A note-on of velocity 0 counts as a note-off, as in MIDI, and so falls to the branch
            // below. It neither starts a voice nor sets off the crash on C4.
            if (e.type == Event::kNoteOnEvent && e.noteOn.velocity > 0.0f) {
                if (crashesOnC4 && e.noteOn.pitch == 60)
                    fixture::writeThroughNull();
                voices.start(e.noteOn.pitch, e.noteOn.velocity, level);
            } else if (e.type == Event::kNoteOffEvent ||
                       (e.type == Event::kNoteOnEvent && e.noteOn.velocity == 0.0f)) {
                // Reads the note-off's pitch for a note-on of velocity 0 too, which relies on both
                // kinds of event keeping their pitch at the same place.
                voices.stop(e.noteOff.pitch);
            }
        }
    }
    // Changes come before events, so that a note starting in this block already has the level sent
    // with it. With the level at 0.5, a block carrying 0.9 and a note-on plays that note at 0.9
    // times its velocity.
    tresult process(ProcessData& data, bool effect) {
        changes(data.inputParameterChanges);
        events(data.inputEvents);
        // Checked only after changes and events have been taken, so a block without frames or
        // outputs still delivers its parameters and notes.
        if (data.numSamples == 0 || data.numOutputs == 0)
            return kResultOk;
        AudioBusBuffers& out = data.outputs[0];
        // The effect writes silence over its output and never reads its input, so whatever the
        // host had left in the buffers is gone.
        if (effect) {
            for (int32 c = 0; c < out.numChannels; ++c)
                std::fill_n(out.channelBuffers32[c], data.numSamples, 0.0f);
            return kResultOk;
        }
        voices.render(out.channelBuffers32, out.numChannels, data.numSamples, rate);
        // The NaN goes over sound already rendered, so the voices move on and end as they would in
        // the working instrument.
        if (fails == failure::undefined)
            for (int32 c = 0; c < out.numChannels; ++c)
                std::fill_n(out.channelBuffers32[c], data.numSamples, std::nanf(""));
        // A failing block has still been rendered into the buffers; the answer alone tells the
        // host that it failed.
        return fails == failure::processFails ? kResultFalse : kResultOk;
    }
};

// A state here is the bare bytes of one double, in the machine's own byte order and with no header
// or version. A missing stream, or one that gives fewer bytes, is answered with kResultFalse.
tresult readDouble(IBStream* state, double& value) {
    int32 read = 0;
    if (!state || state->read(&value, sizeof value, &read) != kResultOk || read != sizeof value)
        return kResultFalse;
    return kResultOk;
}

// Writes the form that readDouble expects. The component's level goes through it and is read back
// by the controller's setComponentState, so the two functions must keep the same layout.
tresult writeDouble(IBStream* state, double value) {
    int32 written = 0;
    return state && state->write(&value, sizeof value, &written) == kResultOk ? kResultOk
                                                                              : kResultFalse;
}

// The sine's state, its level, unless the environment asks it to fail (fixtureState.h): a huge
// state seeks to 8 GiB and writes its level there. The host asks for it as the plugin loads too,
// and goes on without it, so the crash and the hang are the controller's, whose state is asked
// for only when the sound is saved.
tresult sineState(IBStream* state, double level) {
    switch (fixture::stateFailureAsked()) {
    case fixture::stateFailure::fail:
        return kResultFalse;
    case fixture::stateFailure::huge:
        // The shift is done in 64 bits because 8 << 30 is 8,589,934,592, more than a 32-bit int
        // holds. If the stream refuses to seek that far, the save fails instead.
        if (state->seek(int64{8} << 30, IBStream::kIBSeekSet, nullptr) != kResultOk)
            return kResultFalse;
        return writeDouble(state, level);
    default:
        return writeDouble(state, level);
    }
}

// The component and processor of the sine and of the effect.
class component : public IComponent, public IAudioProcessor, public IConnectionPoint {
public:
    // The flag decides the buses, whether a controller class is named, and whether process plays
    // notes or writes silence.
    explicit component(bool isEffect) : effect(isEffect) {}

    // Each interface is a base of its own at its own address, so the cast must name the one asked
    // for. FUnknown is reached through IComponent each time, which gives one object one identity.
    // An unknown id leaves a null pointer and adds no reference.
    tresult queryInterface(const char* iid, void** object) override {
        if (same(iid, FUnknown::iid) || same(iid, IPluginBase::iid) || same(iid, IComponent::iid))
            *object = static_cast<IComponent*>(this);
        else if (same(iid, IAudioProcessor::iid))
            *object = static_cast<IAudioProcessor*>(this);
        else if (same(iid, IConnectionPoint::iid))
            *object = static_cast<IConnectionPoint*>(this);
        else
            return *object = nullptr, kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return count.up(); }
    uint32 release() override { return count.down(this); }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    // Names the class that the host must then ask the factory for, since this object does not
    // answer for IEditController itself. The effect has no controller and says so with
    // kResultFalse.
    tresult getControllerClassId(char* classId) override {
        if (effect)
            return kResultFalse;
        const TUID bytes = bytesOf(sineControllerId);
        std::memcpy(classId, bytes.data(), 16);
        return kResultOk;
    }
    tresult setIoMode(int32) override { return kResultOk; }
    // The sine has one audio output and one event input; the effect has one audio input and one
    // audio output, and no event bus. In the audio case the condition reads as (output or effect),
    // then 1 or 0.
    int32 getBusCount(int32 type, int32 direction) override {
        if (type == kAudio)
            return direction == kOutput || effect ? 1 : 0;
        return type == kEvent && direction == kInput && !effect ? 1 : 0;
    }
    tresult getBusInfo(int32 type, int32 direction, int32 index, BusInfo& bus) override {
        // No direction has more than one bus, so index 0 is the only valid one, and only where
        // getBusCount gives 1.
        if (index != 0 || getBusCount(type, direction) == 0)
            return kInvalidArgument;
        bus = {};
        bus.mediaType = type;
        bus.direction = direction;
        bus.channelCount = type == kAudio ? 2 : 16;
        put(bus.name, type == kAudio ? "Out" : "Notes");
        bus.busType = kMain;
        bus.flags = 1;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(int32, int32, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    tresult setState(IBStream* state) override { return readDouble(state, sound.level); }
    tresult getState(IBStream* state) override { return sineState(state, sound.level); }

    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement* outputs,
                               int32 numOuts) override {
        // The count is tested first, so outputs[0] is read only when there is one. The input
        // arrangements are not looked at, even for the effect.
        return numOuts == 1 && outputs[0] == kSpeakerStereo ? kResultOk : kResultFalse;
    }
    tresult getBusArrangement(int32, int32 index, SpeakerArrangement& arrangement) override {
        if (index != 0)
            return kInvalidArgument;
        arrangement = kSpeakerStereo;
        return kResultOk;
    }
    tresult canProcessSampleSize(int32 size) override {
        return size == kSample32 ? kResultOk : kResultFalse;
    }
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup& setup) override {
        // The rate is kept before the mode is judged, so it changes even when the setup is
        // refused. Any mode but offline is refused, which shows whether the host asks for the
        // right one.
        sound.rate = setup.sampleRate;
        return setup.processMode == kOffline ? kResultOk : kResultFalse;
    }
    tresult setProcessing(TBool) override { return kResultOk; }
    tresult process(ProcessData& data) override { return sound.process(data, effect); }
    uint32 getTailSamples() override { return 0; }

    // Only the presence of the other side is checked and its pointer is not kept. Nothing is sent
    // over the connection: the level reaches the controller through setComponentState, and the
    // component through its state or a block's changes.
    tresult connect(IConnectionPoint* other) override { return other ? kResultOk : kResultFalse; }
    tresult disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult notify(IMessage*) override { return kResultOk; }

private:
    bool effect;
    player sound;
    counted<component> count;
};

// The sine's view, which stands for an editor: what it asks of its frame is what a test sees.
class view : public IPlugView
#ifndef _WIN32
    ,
             public ITimerHandler
#endif
{
public:
    explicit view(double& level) : controlledLevel(level) {}

    tresult queryInterface(const char* iid, void** object) override {
        if (same(iid, FUnknown::iid) || same(iid, IPlugView::iid))
            *object = static_cast<IPlugView*>(this);
#ifndef _WIN32
        else if (same(iid, ITimerHandler::iid))
            *object = static_cast<ITimerHandler*>(this);
#endif
        else
            return *object = nullptr, kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override {
        return count.up();
    }
    uint32 release() override {
        return count.down(this);
    }
    // Both window types are accepted on every platform, as the view never uses the window it is
    // given.
    tresult isPlatformTypeSupported(FIDString type) override {
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ||
                       std::strcmp(type, kPlatformTypeHWND) == 0
                   ? kResultTrue
                   : kResultFalse;
    }
    // Needs setFrame to have come first, since both the resize and the run loop are asked of the
    // frame; without one the view refuses to attach.
    tresult attached(void*, FIDString) override {
        if (!frame)
            return kResultFalse;
        ViewRect asked{0, 0, 320, 200};
        // The view does not take the new size on by itself: getSize goes on saying 300 by 150
        // until the host calls onSize, where a rectangle of 0, 0, 320, 200 makes it 320 by 200.
        frame->resizeView(this, &asked);
#ifndef _WIN32
        IRunLoop* loop = nullptr;
        const TUID iid = bytesOf(IRunLoop::iid);
        // A frame without a run loop is no failure: the view is attached all the same, only
        // without its timer. The reference this query gives is held in runLoop until removed.
        if (frame->queryInterface(iid.data(), reinterpret_cast<void**>(&loop)) == kResultOk) {
            loop->registerTimer(this, 10);
            runLoop = loop;
        }
#endif
        return kResultOk;
    }
    tresult removed() override {
#ifndef _WIN32
        // The timer is unregistered while the loop is still held, and only then is the loop
        // released. Clearing the pointer makes a second call do nothing, as does a call on a view
        // that never got a loop.
        if (runLoop) {
            runLoop->unregisterTimer(this);
            runLoop->release();
            runLoop = nullptr;
        }
#endif
        return kResultOk;
    }
    tresult onWheel(float) override {
        return kResultFalse;
    }
    tresult onKeyDown(char16, int16, int16) override {
        return kResultFalse;
    }
    tresult onKeyUp(char16, int16, int16) override {
        return kResultFalse;
    }
    tresult getSize(ViewRect* size) override {
        *size = {0, 0, width, height};
        return kResultOk;
    }
    tresult onSize(ViewRect* size) override {
        width = size->right - size->left;
        height = size->bottom - size->top;
        return kResultOk;
    }
    tresult onFocus(TBool) override {
        return kResultOk;
    }
    // The frame is kept without a reference of its own, so it must live until the host sets
    // another one or null.
    tresult setFrame(IPlugFrame* holder) override {
        frame = holder;
        return kResultOk;
    }
    tresult canResize() override {
        return kResultFalse;
    }
    tresult checkSizeConstraint(ViewRect*) override {
        return kResultOk;
    }
#ifndef _WIN32
    // Writes straight into the controller and tells no component handler, so the host sees it only
    // by asking getParamNormalized. Every further tick writes it again, over whatever was set in
    // between. 0.125 is exact in binary, so it can be compared for equality.
    void onTimer() override {
        controlledLevel = 0.125;
    }
#endif

private:
    // Refers to the controller's own level and holds no reference on the controller, which must
    // therefore outlive the view.
    double& controlledLevel;
    IPlugFrame* frame = nullptr;
#ifndef _WIN32
    IRunLoop* runLoop = nullptr;
#endif
    int32 width = 300;
    int32 height = 150;
    counted<view> count;
};

// The sine's controller: its parameters, its programs and its view.
class controller : public IEditController, public IUnitInfo, public IConnectionPoint {
public:
    tresult queryInterface(const char* iid, void** object) override {
        if (same(iid, FUnknown::iid) || same(iid, IPluginBase::iid) ||
            same(iid, IEditController::iid))
            *object = static_cast<IEditController*>(this);
        else if (same(iid, IUnitInfo::iid))
            *object = static_cast<IUnitInfo*>(this);
        else if (same(iid, IConnectionPoint::iid))
            *object = static_cast<IConnectionPoint*>(this);
        else
            return *object = nullptr, kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return count.up(); }
    uint32 release() override { return count.down(this); }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }

    // Takes the component's state, not the controller's own, so that the level shown is the one
    // played: after a component saved 0.9, getParamNormalized answers 0.9 here too.
    tresult setComponentState(IBStream* state) override { return readDouble(state, level); }
    tresult setState(IBStream* state) override { return readDouble(state, program); }
    tresult getState(IBStream* state) override {
        // Comes before the write, so a crash or hang asked for leaves the stream without a single
        // byte from the controller.
        fixture::failAsStateIsAsked();
        return writeDouble(state, program);
    }
    int32 getParameterCount() override { return 2; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override {
        if (index < 0 || index > 1)
            return kInvalidArgument;
        info = {};
        info.id = index == 0 ? levelParameter : programParameter;
        put(info.title, index == 0 ? "Level" : "Program");
        put(info.shortTitle, index == 0 ? "Level" : "Prg");
        // 0 steps means a continuous parameter; 2 steps mean three values, at 0, 0.5 and 1, one
        // for each program.
        info.stepCount = index == 0 ? 0 : 2;
        info.defaultNormalizedValue = index == 0 ? 0.5 : 0.0;
        // The program parameter is tied to its names through the unit: it belongs to the root
        // unit, whose info names the program list.
        info.unitId = kRootUnitId;
        info.flags = index == 0 ? ParameterInfo::kCanAutomate
                                : ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, String128 text) override {
        // A level is shown with the six decimals of std::to_string, so 0.5 reads "0.500000".
        const std::string shown = id == levelParameter ? std::to_string(value) : "program";
        put(text, shown.c_str());
        return kResultOk;
    }
    tresult getParamValueByString(ParamID, char16*, ParamValue&) override {
        return kNotImplemented;
    }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    ParamValue getParamNormalized(ParamID id) override {
        // The program is held on a scale of 0 to 2 and handed out normalized, so program 1 is 0.5.
        // setParamNormalized does the reverse.
        return id == levelParameter ? level : program / 2.0;
    }
    tresult setParamNormalized(ParamID id, ParamValue value) override {
        if (id == levelParameter)
            level = value;
        else if (id == programParameter)
            program = std::clamp(value * 2.0, 0.0, 2.0);
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString name) override {
        if (!name || std::strcmp(name, "editor") != 0)
            return nullptr;
        // The view's first reference passes to the caller, so none is added here. This release
        // gives up the smart pointer's hold and does not touch the count.
        return std::make_unique<view>(level).release();
    }

    int32 getUnitCount() override { return 1; }
    tresult getUnitInfo(int32 index, UnitInfo& info) override {
        if (index != 0)
            return kInvalidArgument;
        // The -1 says that the root has no parent unit. The last value links the unit to the list
        // that getProgramListInfo describes.
        info = {kRootUnitId, -1, {}, programList};
        put(info.name, "Root");
        return kResultOk;
    }
    int32 getProgramListCount() override { return 1; }
    tresult getProgramListInfo(int32 index, ProgramListInfo& info) override {
        if (index != 0)
            return kInvalidArgument;
        info = {programList, {}, 3};
        put(info.name, "Levels");
        return kResultOk;
    }
    tresult getProgramName(ProgramListID list, int32 index, String128 name) override {
        if (list != programList || index < 0 || index > 2)
            return kInvalidArgument;
        put(name, programNames[index]);
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID, int32, const char*, String128) override {
        return kNotImplemented;
    }
    tresult hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, int32, int16, String128) override {
        return kResultFalse;
    }
    UnitID getSelectedUnit() override { return kRootUnitId; }
    tresult selectUnit(UnitID) override { return kResultOk; }
    tresult getUnitByBus(int32, int32, int32, int32, UnitID& unit) override {
        unit = kRootUnitId;
        return kResultOk;
    }
    tresult setUnitProgramData(int32, int32, IBStream*) override { return kNotImplemented; }

    tresult connect(IConnectionPoint* other) override { return other ? kResultOk : kResultFalse; }
    tresult disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult notify(IMessage*) override { return kResultOk; }

private:
    double level = 0.5;
    double program = 0.0;
    counted<controller> count;
};

// Component, processor and controller in one object, that crashes on C4; or, made for one of
// the failures, fails as it says.
class single : public IComponent, public IAudioProcessor, public IEditController {
public:
    // Made without arguments, the object crashes on C4; the other constructor leaves that off, so
    // a failing instrument fails only in the way it was made for.
    single() { sound.crashesOnC4 = true; }
    single(player::failure fails, bool initialises) : initialises(initialises) {
        sound.fails = fails;
    }

    // A host finds the controller by asking this same object for IEditController. IPluginBase lies
    // under both IComponent and IEditController, so one path has to be chosen, here the
    // component's.
    tresult queryInterface(const char* iid, void** object) override {
        if (same(iid, FUnknown::iid) || same(iid, IPluginBase::iid) || same(iid, IComponent::iid))
            *object = static_cast<IComponent*>(this);
        else if (same(iid, IAudioProcessor::iid))
            *object = static_cast<IAudioProcessor*>(this);
        else if (same(iid, IEditController::iid))
            *object = static_cast<IEditController*>(this);
        else
            return *object = nullptr, kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return count.up(); }
    uint32 release() override { return count.down(this); }
    // The object is made and can be queried before this fails, so the host meets the failure at
    // initialize and not in createInstance.
    tresult initialize(FUnknown*) override { return initialises ? kResultOk : kResultFalse; }
    tresult terminate() override { return kResultOk; }
    tresult getControllerClassId(char*) override { return kResultFalse; }
    tresult setIoMode(int32) override { return kResultOk; }
    int32 getBusCount(int32 type, int32 direction) override {
        // The truth value serves as the count: 1 for audio out and for events in, 0 for the rest.
        return (type == kAudio && direction == kOutput) || (type == kEvent && direction == kInput);
    }
    tresult getBusInfo(int32 type, int32 direction, int32 index, BusInfo& bus) override {
        if (index != 0 || getBusCount(type, direction) == 0)
            return kInvalidArgument;
        bus = {};
        bus.mediaType = type;
        bus.direction = direction;
        bus.channelCount = type == kAudio ? 1 : 16;
        bus.busType = kMain;
        bus.flags = 1;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(int32, int32, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    tresult setState(IBStream* state) override { return readDouble(state, sound.level); }
    // Goes past sineState, so the failures that the environment asks of a state do not reach this
    // object.
    tresult getState(IBStream* state) override { return writeDouble(state, sound.level); }

    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement* outputs,
                               int32 numOuts) override {
        return numOuts == 1 && outputs[0] == kSpeakerMono ? kResultOk : kResultFalse;
    }
    tresult getBusArrangement(int32, int32 index, SpeakerArrangement& arrangement) override {
        if (index != 0)
            return kInvalidArgument;
        arrangement = kSpeakerMono;
        return kResultOk;
    }
    tresult canProcessSampleSize(int32 size) override {
        return size == kSample32 ? kResultOk : kResultFalse;
    }
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup& setup) override {
        sound.rate = setup.sampleRate;
        return kResultOk;
    }
    // Answers kNotImplemented where the component answers kResultOk, so a host meets both answers
    // in this module.
    tresult setProcessing(TBool) override { return kNotImplemented; }
    tresult process(ProcessData& data) override { return sound.process(data, false); }
    uint32 getTailSamples() override { return 0; }

    tresult setComponentState(IBStream*) override { return kResultOk; }
    int32 getParameterCount() override { return 1; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override {
        if (index != 0)
            return kInvalidArgument;
        info = {};
        info.id = levelParameter;
        put(info.title, "Level");
        info.defaultNormalizedValue = 0.5;
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID, ParamValue value, String128 text) override {
        put(text, std::to_string(value).c_str());
        return kResultOk;
    }
    tresult getParamValueByString(ParamID, char16*, ParamValue&) override {
        return kNotImplemented;
    }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    ParamValue getParamNormalized(ParamID) override { return controlled; }
    // Sets only the controller's side. What is played is sound.level, which changes when the host
    // sends the value with a block or restores the state.
    tresult setParamNormalized(ParamID, ParamValue value) override {
        controlled = value;
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString) override { return nullptr; }

private:
    player sound;
    bool initialises = true;
    double controlled = 0.5;
    counted<single> count;
};

// A row's place is the index the host asks by. The texts are copied without a length check, so
// each must be shorter than its field in the class info.
struct classRow {
    uid id;
    const char* category;
    const char* name;
    const char* subCategories;
};

// The controller is listed under its own category, so that a host looking for audio effect classes
// does not take it for a plugin. A new row also needs its branch in createInstance.
const classRow classes[] = {
    {sineId, kVstAudioEffectClass, "Fixture Sine", "Instrument|Synth"},
    {sineControllerId, "Component Controller Class", "Fixture Sine Controller", ""},
    {crashId, kVstAudioEffectClass, "Fixture Crash", "Instrument"},
    {effectId, kVstAudioEffectClass, "Fixture Effect", "Fx"},
    {processErrorId, kVstAudioEffectClass, "Fixture Process Error", "Instrument"},
    {undefinedId, kVstAudioEffectClass, "Fixture Undefined", "Instrument"},
    {noInitId, kVstAudioEffectClass, "Fixture No Init", "Instrument"},
};

// There is one factory, a static object, so it is not counted: addRef and release answer 1 and
// delete nothing, and queryInterface adds no reference.
class factory : public IPluginFactory2 {
public:
    tresult queryInterface(const char* iid, void** object) override {
        if (same(iid, FUnknown::iid) || same(iid, IPluginFactory::iid) ||
            same(iid, IPluginFactory2::iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override {
        *info = {};
        std::strcpy(info->vendor, "Kelvanorix");
        return kResultOk;
    }
    int32 countClasses() override { return static_cast<int32>(std::size(classes)); }
    tresult getClassInfo(int32 index, PClassInfo* info) override {
        if (index < 0 || index >= countClasses())
            return kInvalidArgument;
        const classRow& row = classes[index];
        *info = {};
        const TUID bytes = bytesOf(row.id);
        std::memcpy(info->cid, bytes.data(), 16);
        info->cardinality = 0x7FFFFFFF;
        std::strcpy(info->category, row.category);
        std::strcpy(info->name, row.name);
        return kResultOk;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index < 0 || index >= countClasses())
            return kInvalidArgument;
        PClassInfo first{};
        // Filled through getClassInfo, so that both forms say the same of a class; only the
        // subcategories and the SDK version are added. The index has been checked, so the answer
        // needs no look.
        getClassInfo(index, &first);
        *info = {};
        std::memcpy(info->cid, first.cid, 16);
        info->cardinality = first.cardinality;
        std::strcpy(info->category, first.category);
        std::strcpy(info->name, first.name);
        std::strcpy(info->subCategories, classes[index].subCategories);
        std::strcpy(info->sdkVersion, "VST 3.7");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** object) override {
        FUnknown* made = nullptr;
        // Each branch casts to one named interface, because these classes reach FUnknown by
        // several paths and the compiler could not choose between them.
        if (same(cid, sineId))
            made = static_cast<IComponent*>(std::make_unique<component>(false).release());
        else if (same(cid, effectId))
            made = static_cast<IComponent*>(std::make_unique<component>(true).release());
        else if (same(cid, sineControllerId))
            made = static_cast<IEditController*>(std::make_unique<controller>().release());
        else if (same(cid, crashId))
            made = static_cast<IComponent*>(std::make_unique<single>().release());
        else if (same(cid, processErrorId) || same(cid, undefinedId) || same(cid, noInitId))
            made = static_cast<IComponent*>(
                std::make_unique<single>(same(cid, processErrorId) ? player::failure::processFails
                                         : same(cid, undefinedId)  ? player::failure::undefined
                                                                   : player::failure::none,
                                         !same(cid, noInitId))
                    .release());
        if (!made)
            return *object = nullptr, kNoInterface;
        // The object starts with one reference and a query that succeeds makes it two, so the
        // release below leaves the caller's one. If the interface is unknown, the count falls from
        // 1 to 0 and the object is deleted, with the caller's pointer already null.
        const tresult answered = made->queryInterface(iid, object);
        made->release(); // the reference queryInterface gave is the caller's
        return answered;
    }
};

factory theFactory;

} // namespace

extern "C" {
// The C linkage keeps the name as hosts look it up, and the visibility exports it even where the
// build hides symbols by default. Each call gives the same factory.
__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() {
    return &theFactory;
}
// Nothing has to be set up or torn down, since the factory is made as the module loads; both entry
// points simply agree.
__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    return true;
}
__attribute__((visibility("default"))) bool ModuleExit() {
    return true;
}
}
