/*
 * Gives plugins the host's side of the VST3 interfaces: a plugin asks with queryInterface, gets a
 * counted pointer through answer or a refusal through noInterface, and calls back through it.
 * Messages and attribute lists live on the heap and end with their last reference, while the other
 * objects only count, so whoever made them must keep them as long as a plugin uses them. Lists of
 * events and parameter changes keep their storage between blocks and are emptied by resetting a
 * count. Edits, restart flags and size requests travel from plugin to host, and serve must be
 * called again and again for an editor's timers and descriptors to run.
 */
#include "vst3host/vst3Objects.h"

#include "kernel/soundState.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#ifndef _WIN32
#include <poll.h>
#endif

namespace kelvanorix {

using namespace vst3;

namespace {

// The reference is added before the pointer goes out, so the caller owns one and has to release
// it. T decides which address is stored, which matters for a class with several interface bases.
template <class T> tresult answer(T* self, void** object) {
    self->addRef();
    *object = self;
    return kResultOk;
}

// The pointer is nulled as well as refused, so a caller that looks only at the pointer finds
// nothing to use.
tresult noInterface(void** object) {
    *object = nullptr;
    return kNoInterface;
}

// Taken from the steady clock, so setting the system's time neither delays the timers nor fires
// them early.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An object of Interface that a plugin owns by its references, as the host's attribute lists
// and messages are: it answers for Interface, and its last reference ends it.
template <class Self, class Interface> class countedObject : public Interface {
public:
    tresult queryInterface(const char* iid, void** object) override {
        if (sameInterface(iid, FUnknown::iid) || sameInterface(iid, Interface::iid))
            return answer(this, object);
        return noInterface(object);
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override {
        const uint32 left = --references;
        // The temporary unique_ptr deletes the object at the end of this statement. It is cast to
        // Self so that the whole object is destroyed, whatever destructor Interface has.
        if (left == 0)
            std::unique_ptr<Self>{static_cast<Self*>(this)};
        // Only the local copy may be read here: references is gone if the object has just ended.
        return left;
    }

private:
    // Starts at one, the reference of whoever creates the object, so a creator must not add
    // another for itself.
    uint32 references = 1;
};

class attributeList : public countedObject<attributeList, IAttributeList> {
public:
    tresult setInt(AttrID id, int64 value) override { return keep(id, {value, 0, {}, {}}); }
    tresult getInt(AttrID id, int64& value) override {
        const entry* e = find(id);
        return e ? (value = e->integer, kResultOk) : kResultFalse;
    }
    tresult setFloat(AttrID id, double value) override { return keep(id, {0, value, {}, {}}); }
    tresult getFloat(AttrID id, double& value) override {
        const entry* e = find(id);
        return e ? (value = e->real, kResultOk) : kResultFalse;
    }
    tresult setString(AttrID id, const char16* string) override {
        if (!string)
            return kInvalidArgument;
        std::u16string text(string);
        return keep(id, {0, 0, std::move(text), {}});
    }
    tresult getString(AttrID id, char16* string, uint32 sizeInBytes) override {
        const entry* e = find(id);
        if (!e || !string || sizeInBytes < sizeof(char16))
            return kResultFalse;
        // One unit is kept for the closing zero: a buffer of 8 bytes has 4 units, so at most 3 of
        // text are copied and a longer string is cut.
        const std::size_t fits =
            std::min<std::size_t>(e->text.size(), sizeInBytes / sizeof(char16) - 1);
        std::copy_n(e->text.data(), fits, string);
        string[fits] = 0;
        return kResultOk;
    }
    tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override {
        const auto* const from = static_cast<const unsigned char*>(data);
        return keep(id, {0, 0, {}, std::vector<unsigned char>(from, from + sizeInBytes)});
    }
    tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override {
        const entry* e = find(id);
        if (!e)
            return kResultFalse;
        // Lends the entry's own bytes without a copy: the pointer holds until the same id is set
        // again or the list ends.
        data = e->bytes.data();
        sizeInBytes = static_cast<uint32>(e->bytes.size());
        return kResultOk;
    }

private:
    // One value under an id, with the fields of the other kinds left at zero or empty. The kind is
    // not recorded, so reading an id as another kind than it was set gives that blank and
    // kResultOk.
    struct entry {
        int64 integer;
        double real;
        std::u16string text;
        std::vector<unsigned char> bytes;
    };
    // Replaces the whole entry, so an id holds only what was set last, of whatever kind.
    tresult keep(AttrID id, entry e) {
        if (!id)
            return kInvalidArgument;
        entries[id] = std::move(e);
        return kResultOk;
    }
    const entry* find(AttrID id) const {
        if (!id)
            return nullptr;
        const auto found = entries.find(id);
        return found == entries.end() ? nullptr : &found->second;
    }
    std::map<std::string, entry> entries;
};

class message : public countedObject<message, IMessage> {
public:
    // This release is unique_ptr's: it gives up ownership and ends nothing, leaving the list with
    // the one reference it was made with.
    message() : attributes(std::make_unique<attributeList>().release()) {}
    // This release is the counted one: a list the plugin still holds a reference to outlives its
    // message.
    ~message() { attributes->release(); }
    message(const message&) = delete;
    message& operator=(const message&) = delete;

    FIDString getMessageID() override { return id.c_str(); }
    // A null name becomes an empty one, since a std::string cannot be made from null. Renaming
    // also ends the use of a pointer getMessageID gave earlier.
    void setMessageID(FIDString named) override { id = named ? named : ""; }
    IAttributeList* getAttributes() override { return attributes; }

private:
    std::string id;
    attributeList* attributes; // ours: one reference, given up as the message ends
};

} // namespace

bool sameInterface(const char* iid, uid id) {
    const TUID bytes = bytesOf(id);
    return iid && std::memcmp(iid, bytes.data(), bytes.size()) == 0;
}

// Reads 16 bytes into four words. The last two words are big-endian in both layouts; the COM one
// differs in the first eight bytes. Bytes 01 to 08 give 04030201 and 06050807 in COM order, and
// 01020304 and 05060708 otherwise.
uid vst3::wordsOf(const char* bytes) {
    const auto at = [bytes](int i) {
        // Without the unsigned step, a byte of 80 or more would be sign-extended where char is
        // signed, and its high bits would spoil the rest of the word.
        return static_cast<uint32>(static_cast<unsigned char>(bytes[i]));
    };
    const auto big = [&at](int from) {
        return at(from) << 24 | at(from + 1) << 16 | at(from + 2) << 8 | at(from + 3);
    };
    uid id{};
    if (comByteOrder) {
        id.words[0] = at(3) << 24 | at(2) << 16 | at(1) << 8 | at(0);
        id.words[1] = at(5) << 24 | at(4) << 16 | at(7) << 8 | at(6);
    } else {
        id.words[0] = big(0);
        id.words[1] = big(4);
    }
    id.words[2] = big(8);
    id.words[3] = big(12);
    return id;
}

tresult memoryStream::queryInterface(const char* iid, void** object) {
    if (sameInterface(iid, FUnknown::iid) || sameInterface(iid, IBStream::iid))
        return answer(this, object);
    return noInterface(object);
}

tresult memoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    // Reading past the end is no error: it gives the bytes that are left, perhaps none, and the
    // count tells the plugin so. The subtraction needs at to be no greater than bytes.size(),
    // which write and seek keep by growing bytes.
    const std::size_t n = std::min(static_cast<std::size_t>(numBytes), bytes.size() - at);
    if (n > 0)
        std::memcpy(buffer, bytes.data() + at, n);
    at += n;
    if (numBytesRead)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult memoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    const auto n = static_cast<std::size_t>(numBytes);
    // Compared with the room left, so no sum has to be formed first. A refused write stores
    // nothing and leaves the position where it was.
    if (n > largestSoundBytes - at) {
        overflowed = true;
        return kResultFalse;
    }
    // Grows only when the write ends past the current end: writing 10 bytes at 20 of 100
    // overwrites them and keeps the 70 that follow.
    if (bytes.size() < at + n)
        bytes.resize(at + n);
    if (n > 0)
        std::memcpy(bytes.data() + at, buffer, n);
    at += n;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

// Turns the mode into a starting position and adds pos to it. With 100 bytes held, kIBSeekEnd and
// -20 lead to 80, while -101 is refused as it would land before the start. An unknown mode gives
// -1 and is refused too.
tresult memoryStream::seek(int64 pos, int32 mode, int64* result) {
    const int64 from = mode == kIBSeekSet   ? 0
                       : mode == kIBSeekCur ? static_cast<int64>(at)
                       : mode == kIBSeekEnd ? static_cast<int64>(bytes.size())
                                            : -1;
    if (from < 0 || pos < -from)
        return kInvalidArgument;
    if (pos > static_cast<int64>(largestSoundBytes) - from) {
        overflowed = true;
        return kResultFalse;
    }
    at = static_cast<std::size_t>(from + pos);
    // A seek past the end fills the gap with zero bytes at once, so the position never lies
    // outside bytes, as read requires.
    if (at > bytes.size())
        bytes.resize(at);
    if (result)
        *result = static_cast<int64>(at);
    return kResultOk;
}

tresult memoryStream::tell(int64* pos) {
    if (!pos)
        return kInvalidArgument;
    *pos = static_cast<int64>(at);
    return kResultOk;
}

tresult eventList::queryInterface(const char* iid, void** object) {
    if (sameInterface(iid, FUnknown::iid) || sameInterface(iid, IEventList::iid))
        return answer(this, object);
    return noInterface(object);
}

tresult eventList::getEvent(int32 index, Event& e) {
    // The sign is tested first, because a negative index cast to size_t would become a huge one.
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        return kInvalidArgument;
    e = events[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult eventList::addEvent(Event& e) {
    if (count >= events.size())
        return kResultFalse; // full: the event is lost, as with other plugins
    events[count++] = e;
    return kResultOk;
}

tresult parameterQueue::queryInterface(const char* iid, void** object) {
    if (sameInterface(iid, FUnknown::iid) || sameInterface(iid, IParamValueQueue::iid))
        return answer(this, object);
    return noInterface(object);
}

tresult parameterQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= count)
        return kInvalidArgument;
    sampleOffset = points[index].offset;
    value = points[index].value;
    return kResultOk;
}

// Keeps one point for an offset: adding 0.5 and then 0.7 at offset 0 leaves a single point of 0.7.
// As the search comes before the test for room, a full queue still takes new values for offsets it
// has.
tresult parameterQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    for (int32 i = 0; i < count; ++i)
        if (points[i].offset == sampleOffset) {
            points[i].value = value;
            index = i;
            return kResultOk;
        }
    if (count >= mostPoints)
        return kResultFalse;
    points[count] = {sampleOffset, value};
    index = count++;
    return kResultOk;
}

tresult parameterChanges::queryInterface(const char* iid, void** object) {
    if (sameInterface(iid, FUnknown::iid) || sameInterface(iid, IParameterChanges::iid))
        return answer(this, object);
    return noInterface(object);
}

IParamValueQueue* parameterChanges::getParameterData(int32 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= used)
        return nullptr;
    return &queues[static_cast<std::size_t>(index)];
}

// Gives the queue id already has in this block, or takes the next unused one, so a parameter has
// at most one queue. When all are taken it returns null and leaves index as it was.
IParamValueQueue* parameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (std::size_t i = 0; i < used; ++i)
        if (queues[i].id == id) {
            index = static_cast<int32>(i);
            return &queues[i];
        }
    if (used >= queues.size())
        return nullptr;
    parameterQueue& q = queues[used];
    q.id = id;
    // A reused queue still has its count and points from an earlier block; resetting the count
    // here is what hides them.
    q.count = 0;
    index = static_cast<int32>(used++);
    return &q;
}

void parameterChanges::set(ParamID id, ParamValue value) {
    int32 index = 0;
    // With no queue left, or a full one without a point at offset 0, the value is dropped
    // silently.
    if (IParamValueQueue* const q = addParameterData(id, index)) {
        int32 point = 0;
        q->addPoint(0, value, point);
    }
}

// Leaves the queues as they are, so nothing is freed or allocated; addParameterData resets each as
// it is taken again. Queue pointers handed out before must not be used after this, as they may
// come to serve another parameter.
void parameterChanges::clear() {
    used = 0;
}

tresult componentHandler::queryInterface(const char* iid, void** object) {
    if (sameInterface(iid, FUnknown::iid) || sameInterface(iid, IComponentHandler::iid))
        return answer(this, object);
    return noInterface(object);
}

tresult componentHandler::performEdit(ParamID id, ParamValue value) {
    // Calling an empty std::function would throw into the plugin, so an edit with no receiver is
    // accepted and ignored.
    if (edited)
        edited(id, value);
    return kResultOk;
}

tresult componentHandler::restartComponent(int32 flags) {
    // Requests add up until the host resets the field: flags 1 and then 4 leave 5. Nothing is
    // restarted from within the plugin's call.
    restartFlags |= flags;
    return kResultOk;
}

tresult hostContext::queryInterface(const char* iid, void** object) {
    if (sameInterface(iid, FUnknown::iid) || sameInterface(iid, IHostApplication::iid))
        return answer(this, object);
    return noInterface(object);
}

tresult hostContext::getName(String128 name) {
    copyUtf16(name, "Kelvanorix");
    return kResultOk;
}

// Makes a message or an attribute list when class and interface both name it. The new object's
// only reference goes to the plugin, whose last release ends it.
tresult hostContext::createInstance(char* cid, char* iid, void** object) {
    if (!object)
        return kInvalidArgument;
    *object = nullptr;
    if (sameInterface(cid, IMessage::iid) && sameInterface(iid, IMessage::iid)) {
        *object = static_cast<IMessage*>(std::make_unique<message>().release());
        return kResultOk;
    }
    if (sameInterface(cid, IAttributeList::iid) && sameInterface(iid, IAttributeList::iid)) {
        *object = static_cast<IAttributeList*>(std::make_unique<attributeList>().release());
        return kResultOk;
    }
    return kNoInterface;
}

// Where the frame has two interface bases, each has its own address and its own FUnknown. The
// casts pick the right one, and FUnknown is answered through IPlugFrame each time, so the object
// keeps one identity.
tresult plugFrame::queryInterface(const char* iid, void** object) {
    if (sameInterface(iid, FUnknown::iid) || sameInterface(iid, IPlugFrame::iid))
        return answer(static_cast<IPlugFrame*>(this), object);
#ifndef _WIN32
    if (sameInterface(iid, IRunLoop::iid))
        return answer(static_cast<IRunLoop*>(this), object);
#endif
    return noInterface(object);
}

tresult plugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize)
        return kInvalidArgument;
    // The host's side is resized first, so that its window already has the new size when the view
    // is told. The callback gets a width and height: left 10 and right 410 give 400.
    if (resized)
        resized(newSize->right - newSize->left, newSize->bottom - newSize->top);
    view->onSize(newSize);
    return kResultOk;
}

#ifndef _WIN32
tresult plugFrame::registerEventHandler(IEventHandler* handler, int fd) {
    if (!handler)
        return kInvalidArgument;
    // Only the pointer is kept, with no reference added, so the handler must live until it is
    // unregistered.
    handlers.push_back({handler, fd});
    return kResultOk;
}

tresult plugFrame::unregisterEventHandler(IEventHandler* handler) {
    // Removes every descriptor registered with this handler, and answers kResultOk even if there
    // was none.
    std::erase_if(handlers, [handler](const watched& w) { return w.handler == handler; });
    return kResultOk;
}

tresult plugFrame::registerTimer(ITimerHandler* handler, uint64 milliseconds) {
    if (!handler)
        return kInvalidArgument;
    // A period under 10 ms is raised to 10, so a timer asked for with 0 does not come due at every
    // call of serve. The first run comes one full period after registering.
    const auto period = static_cast<std::int64_t>(std::max<uint64>(milliseconds, 10));
    timers.push_back({handler, period, nowMs() + period});
    return kResultOk;
}

tresult plugFrame::unregisterTimer(ITimerHandler* handler) {
    std::erase_if(timers, [handler](const timer& t) { return t.handler == handler; });
    return kResultOk;
}
#endif

// Runs due timers first, then polls descriptors, all on the caller's thread and against one
// reading of the clock. On Windows there is no way to register either, so it does nothing there.
void plugFrame::serve() {
    const std::int64_t now = nowMs();
    // A handler may register or unregister others as it runs: each is run from a copy.
    const std::vector<timer> due = timers;
    for (const timer& t : due) {
        if (t.dueMs > now)
            continue;
        // The next time is set before the handler runs, in the list itself and not the copy, and
        // counts from now. A 50 ms timer due at 1000 but served at 1130 runs once and is next due
        // at 1180, with no burst to catch up.
        for (timer& kept : timers)
            if (kept.handler == t.handler)
                kept.dueMs = now + kept.periodMs;
        t.handler->onTimer();
    }
#ifndef _WIN32
    const std::vector<watched> ready = handlers;
    for (const watched& w : ready) {
        // A timeout of 0 makes poll return at once, so serve does not block. Poll also reports
        // errors and hang-ups unasked, and the handler is called for those too.
        pollfd one{w.fd, POLLIN, 0};
        if (::poll(&one, 1, 0) > 0)
            w.handler->onFDIsSet(w.fd);
    }
#endif
}

// Stops at the first zero or after size units, so a field filled to its end needs no zero.
std::string utf8Of(const char16* text, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size && text[i] != 0; ++i) {
        std::uint32_t c = text[i];
        // Joins two halves into one character, and ++i steps over the second: D83C DFB5 gives
        // 1F3B5, written below as F0 9F 8E B5. A first half in the last unit has no partner to
        // read and becomes FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < size && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD; // a lone half of a pair
        // The lead byte tells the length and each later byte carries six bits: E9 becomes C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8 into at most 127 units, leaving the last of the 128 for the zero. A byte that
// starts no sequence, or a last byte with none after it, is taken as its own value; C3 A9 becomes
// the single unit E9.
void copyUtf16(String128 field, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size() && n < 127;) { // ASCII and Latin-1 and the rest
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t c = byte;
        std::size_t length = 1;
        if (byte >= 0xF0 && i + 3 < text.size())
            c = (byte & 0x07u) << 18 | (text[i + 1] & 0x3Fu) << 12 | (text[i + 2] & 0x3Fu) << 6 |
                (text[i + 3] & 0x3Fu),
            length = 4;
        else if (byte >= 0xE0 && i + 2 < text.size())
            c = (byte & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu),
            length = 3;
        else if (byte >= 0xC0 && i + 1 < text.size())
            c = (byte & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu), length = 2;
        i += length;
        if (c >= 0x10000) {
            // A pair is written whole or not at all: with 126 units used only one place is left,
            // and the text ends there instead of on half a character.
            if (n + 2 > 127)
                break;
            field[n++] = static_cast<char16>(0xD800 + ((c - 0x10000) >> 10));
            field[n++] = static_cast<char16>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            field[n++] = static_cast<char16>(c);
        }
    }
    field[n] = 0;
}

} // namespace kelvanorix
