// The sound of a CLAP plugin: its state, as the state extension saves it, carried as the
// plugin's own data.
#include "claphost/clapMachine.h"

#include <algorithm>
#include <cstring>

namespace kelvanorix {

namespace {

// The state extension's streams over memory of ours; what is written stops at the largest sound,
// before it is copied.
struct writeSpan {
    std::vector<unsigned char> bytes;
    bool tooLarge = false;
};

struct readSpan {
    const std::vector<unsigned char>* bytes;
    std::size_t at = 0;
};

std::int64_t writeBytes(const clap::ostream* stream, const void* buffer, std::uint64_t size) {
    auto& span = *static_cast<writeSpan*>(stream->ctx);
    if (size > largestSoundBytes - span.bytes.size()) {
        span.tooLarge = true;
        return -1;
    }
    const auto* const from = static_cast<const unsigned char*>(buffer);
    span.bytes.insert(span.bytes.end(), from, from + size);
    return static_cast<std::int64_t>(size);
}

std::int64_t readBytes(const clap::istream* stream, void* buffer, std::uint64_t size) {
    auto& span = *static_cast<readSpan*>(stream->ctx);
    const std::size_t left = span.bytes->size() - span.at;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
    if (n > 0)
        std::memcpy(buffer, span.bytes->data() + span.at, n);
    span.at += n;
    return static_cast<std::int64_t>(n);
}

} // namespace

bool clapMachine::readSound(bool bank, soundState& sound) {
    soundError.clear();
    if (!instance || bank || !stateExt)
        return false;
    flushParameters(); // the state holds the values set since the last block
    writeSpan written;
    const clap::ostream stream{&written, writeBytes};
    if (!stateExt->save(instance, &stream) || written.tooLarge) {
        soundError = written.tooLarge ? soundTooLargeText() : "the plugin failed to give its state";
        return false;
    }
    sound = soundState{};
    sound.opaque = true;
    sound.pluginId = uniqueId;
    sound.parameterCount = nParams;
    sound.chunk = std::move(written.bytes);
    sound.programs = {{programNames[static_cast<std::size_t>(currentProgram)].data(), {}}};
    return true;
}

std::string clapMachine::applySound(const soundState& sound) {
    if (!instance)
        return "No plugin is loaded.";
    if (!stateExt)
        return "The plugin keeps no state to be given.";
    if (!sound.opaque || sound.bank)
        return "The sound is not a CLAP plugin's state.";
    if (sound.pluginId != uniqueId)
        return "The sound is another plugin's.";
    readSpan span{&sound.chunk};
    const clap::istream stream{&span, readBytes};
    if (!stateExt->load(instance, &stream))
        return "The plugin did not take the sound.";
    for (parameterPort& p : ports) // what the state set is the plugin's now
        p.pending = false;
    return {};
}

} // namespace kelvanorix
