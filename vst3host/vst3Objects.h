#pragma once

#include "vst3host/vst3Interface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelvanorix {

// Whether iid (16 bytes a plugin handed us) is the interface id.
bool sameInterface(const char* iid, vst3::uid id);

// An interface pointer a plugin gave us, released when it goes.
template <class T> class comPtr {
public:
    comPtr() = default;
    explicit comPtr(T* taken) : object(taken) {}
    ~comPtr() { reset(); }
    comPtr(comPtr&& other) noexcept : object(other.object) { other.object = nullptr; }
    comPtr& operator=(comPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object = other.object;
            other.object = nullptr;
        }
        return *this;
    }
    comPtr(const comPtr&) = delete;
    comPtr& operator=(const comPtr&) = delete;

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    void reset() {
        if (object)
            object->release();
        object = nullptr;
    }
    // Where a call that hands out an interface puts it.
    void** out() {
        reset();
        return reinterpret_cast<void**>(&object);
    }

private:
    T* object = nullptr;
};

// The interface T of object, if it has it.
template <class T> comPtr<T> queryOf(vst3::FUnknown* object) {
    comPtr<T> found;
    if (object) {
        const vst3::TUID id = vst3::bytesOf(T::iid);
        if (object->queryInterface(id.data(), found.out()) != vst3::kResultOk)
            found.out();
    }
    return found;
}

// The objects this host gives its plugins. Each is owned by whoever made it (the machine), so
// their counts of references are kept for the plugins' sake and never end them; only the
// messages a plugin asks the host to make end with their last reference.

// IBStream over bytes of ours: a state written, or one to read. It holds no more than the largest
// sound (largestSoundBytes): a seek or a write past it fails (kResultFalse) and marks it
// overflowed, so that no plugin can make the host take more memory than that for a state.
class memoryStream : public vst3::IBStream {
public:
    memoryStream() = default;
    explicit memoryStream(std::vector<unsigned char> from) : bytes(std::move(from)) {}

    vst3::tresult queryInterface(const char* iid, void** object) override;
    vst3::uint32 addRef() override { return ++references; }
    vst3::uint32 release() override { return --references; }
    vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
    vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult tell(vst3::int64* pos) override;

    std::vector<unsigned char> bytes;
    bool overflowed = false;

private:
    std::size_t at = 0;
    vst3::uint32 references = 1;
};

// The events of one block, up to a fixed number (made once: adding allocates nothing).
class eventList : public vst3::IEventList {
public:
    explicit eventList(std::size_t capacity) : events(capacity) {}

    vst3::tresult queryInterface(const char* iid, void** object) override;
    vst3::uint32 addRef() override { return ++references; }
    vst3::uint32 release() override { return --references; }
    vst3::int32 getEventCount() override { return static_cast<vst3::int32>(count); }
    vst3::tresult getEvent(vst3::int32 index, vst3::Event& e) override;
    vst3::tresult addEvent(vst3::Event& e) override;

    void clear() { count = 0; }

private:
    std::vector<vst3::Event> events;
    std::size_t count = 0;
    vst3::uint32 references = 1;
};

// One parameter's changes in a block.
class parameterQueue : public vst3::IParamValueQueue {
public:
    static constexpr int mostPoints = 16;

    vst3::tresult queryInterface(const char* iid, void** object) override;
    vst3::uint32 addRef() override { return ++references; }
    vst3::uint32 release() override { return --references; }
    vst3::ParamID getParameterId() override { return id; }
    vst3::int32 getPointCount() override { return count; }
    vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset,
                           vst3::ParamValue& value) override;
    vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                           vst3::int32& index) override;

    vst3::ParamID id = 0;
    vst3::int32 count = 0;

private:
    struct point {
        vst3::int32 offset;
        vst3::ParamValue value;
    };
    point points[mostPoints] = {};
    vst3::uint32 references = 1;
};

// The parameter changes of a block, for up to a fixed number of parameters (made once).
class parameterChanges : public vst3::IParameterChanges {
public:
    explicit parameterChanges(std::size_t capacity) : queues(capacity) {}

    vst3::tresult queryInterface(const char* iid, void** object) override;
    vst3::uint32 addRef() override { return ++references; }
    vst3::uint32 release() override { return --references; }
    vst3::int32 getParameterCount() override { return static_cast<vst3::int32>(used); }
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

    // The value of id at the block's start, replacing any it had.
    void set(vst3::ParamID id, vst3::ParamValue value);
    void clear();

private:
    std::vector<parameterQueue> queues;
    std::size_t used = 0;
    vst3::uint32 references = 1;
};

// What the controller tells the host: its edits (from its editor) and its restart requests.
class componentHandler : public vst3::IComponentHandler {
public:
    vst3::tresult queryInterface(const char* iid, void** object) override;
    vst3::uint32 addRef() override { return ++references; }
    vst3::uint32 release() override { return --references; }
    vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult endEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult restartComponent(vst3::int32 flags) override;

    // An edit, for the processor.
    std::function<void(vst3::ParamID, vst3::ParamValue)> edited;
    vst3::int32 restartFlags = 0;

private:
    vst3::uint32 references = 1;
};

// The host as plugins see it: its name, and the messages and attribute lists they ask it to make
// (for their processor and controller to talk through their connection).
class hostContext : public vst3::IHostApplication {
public:
    vst3::tresult queryInterface(const char* iid, void** object) override;
    vst3::uint32 addRef() override { return ++references; }
    vst3::uint32 release() override { return --references; }
    vst3::tresult getName(vst3::String128 name) override;
    vst3::tresult createInstance(char* cid, char* iid, void** object) override;

private:
    vst3::uint32 references = 1;
};

// What holds an editor: its size requests, and on Linux the run loop its timers and file
// descriptors run on, served while it idles.
class plugFrame : public vst3::IPlugFrame
#ifndef _WIN32
    ,
                  public vst3::IRunLoop
#endif
{
public:
    vst3::tresult queryInterface(const char* iid, void** object) override;
    vst3::uint32 addRef() override {
        return ++references;
    }
    vst3::uint32 release() override {
        return --references;
    }
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;
#ifndef _WIN32
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, int fd) override;
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds) override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;
#endif
    // Runs the timers that are due and the handlers whose descriptors are ready.
    void serve();

    std::function<void(int width, int height)> resized;

private:
    struct timer {
        vst3::ITimerHandler* handler;
        std::int64_t periodMs;
        std::int64_t dueMs;
    };
    struct watched {
        vst3::IEventHandler* handler;
        int fd;
    };
    std::vector<timer> timers;
    std::vector<watched> handlers;
    vst3::uint32 references = 1;
};

// UTF-16 text of a plugin's (zero-terminated within its field) as UTF-8.
std::string utf8Of(const vst3::char16* text, std::size_t size);
// text as the zero-terminated UTF-16 of a String128, cut to fit.
void copyUtf16(vst3::String128 field, const std::string& text);

} // namespace kelvanorix
