#pragma once

#include "claphost/clapInterface.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kelvanorix {

// What a CLAP plugin sees of its host: the host record with its name, and the host extensions
// plugins commonly ask for (log, thread-check, params, state, latency, audio-ports,
// note-ports, timer-support, posix-fd-support, gui, preset-load). Every answer is safe to give at
// any time: the machine calls its plugin from one thread, which is both its main thread and its
// audio thread, and carries out what the plugin asks (a restart, a callback, a flush) at its next
// block. Any other extension is answered with none.
class clapHost {
public:
    struct timer {
        clap::clap_id id;
        std::uint32_t periodMs;
        std::int64_t dueMs;
    };
    struct watchedFd {
        int fd;
        std::uint32_t flags;
    };

    clapHost();
    clapHost(const clapHost&) = delete;
    clapHost& operator=(const clapHost&) = delete;

    const clap::host* record() const { return &hostRecord; }

    // What the plugin asked for since the flags were last cleared.
    bool restartRequested = false;
    bool callbackRequested = false;
    bool flushRequested = false;
    bool parametersChanged = false;
    // Its editor's timers and file descriptors, served while the editor shows.
    std::vector<timer> timers;
    std::vector<watchedFd> fds;
    // Called when the plugin's editor asks for another size.
    std::function<void(int width, int height)> resizeRequested;

private:
    static const clapHost& of(const clap::host* host);
    static clapHost& mutableOf(const clap::host* host);
    static const void* extension(const clap::host* host, const char* id);

    clap::host hostRecord{};
    clap::clap_id nextTimer = 1;
};

} // namespace kelvanorix
