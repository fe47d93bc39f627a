// The editor of a CLAP plugin (the gui extension), embedded in a window the caller owns, with
// the timers and file descriptors it registered served while it idles.
#include "claphost/clapMachine.h"

#include <chrono>

#ifndef _WIN32
#include <poll.h>
#endif

namespace kelvanorix {

namespace {

// Used when the plugin fails to give its size or gives a zero side.
constexpr std::uint32_t fallbackWidth = 400;
constexpr std::uint32_t fallbackHeight = 300;

// Must be the clock that clapHost.cpp stamps dueMs with, as idleEditor compares the two; being
// steady, it ignores changes of the system time.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool clapMachine::hasEditor() const {
    return instance != nullptr && guiApi != nullptr;
}

// Returns an empty string on success, else the message to show; width and height are written only
// on success.
std::string clapMachine::openEditor(void* parent, int& width, int& height) {
    if (!hasEditor())
        return "This plugin has no editor of its own.";
    if (editing)
        closeEditor();
    if (!guiExt->create(instance, guiApi, false))
        return "The plugin's editor would not open.";
    // Set before setParent, since closeEditor does nothing while this is false and the failed
    // editor would not be destroyed.
    editing = true;
    clap::window inside{};
    inside.api = guiApi;
#ifdef _WIN32
    inside.win32 = parent;
#else
    // An X11 window is a number, which the caller passes inside the pointer.
    inside.x11 = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent));
#endif
    if (!guiExt->setParent(instance, &inside)) {
        closeEditor();
        return "The plugin's editor would not go into the window.";
    }
    std::uint32_t w = 0, h = 0;
    if (!guiExt->getSize(instance, &w, &h) || w == 0 || h == 0) {
        w = fallbackWidth;
        h = fallbackHeight;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    // The caller's window is resized first, then the plugin is told the size it asked for.
    hostSide.resizeRequested = [this](int askedWidth, int askedHeight) {
        if (editorResized)
            editorResized(askedWidth, askedHeight);
        guiExt->setSize(instance, static_cast<std::uint32_t>(askedWidth),
                        static_cast<std::uint32_t>(askedHeight));
    };
    guiExt->show(instance);
    return {};
}

void clapMachine::idleEditor() {
    if (!editing)
        return;
    serveRequests();
    const std::int64_t now = nowMs();
    if (timerExt)
        for (std::size_t i = 0; i < hostSide.timers.size(); ++i) {
            clapHost::timer& t = hostSide.timers[i]; // the plugin may add or remove timers
            if (t.dueMs > now)
                continue;
            // Counted from now, so a late idle gives one call, not a burst: period 20, due at 100,
            // served at 175, next due at 195. It is set before onTimer, which may reallocate the
            // vector and leave t dangling.
            t.dueMs = now + t.periodMs;
            const clap::clap_id id = t.id;
            timerExt->onTimer(instance, id);
        }
#ifndef _WIN32
    if (!fdExt)
        return;
    // A copy, because onFd may register or unregister descriptors while the loop runs.
    const std::vector<clapHost::watchedFd> watched = hostSide.fds;
    for (const clapHost::watchedFd& w : watched) {
        pollfd one{w.fd, 0, 0};
        if (w.flags & clap::posixFdRead)
            one.events |= POLLIN;
        if (w.flags & clap::posixFdWrite)
            one.events |= POLLOUT;
        // A zero timeout keeps idling from blocking; nothing ready and a failed poll are both
        // passed over.
        if (::poll(&one, 1, 0) <= 0)
            continue;
        std::uint32_t happened = 0;
        if (one.revents & POLLIN)
            happened |= clap::posixFdRead;
        if (one.revents & POLLOUT)
            happened |= clap::posixFdWrite;
        // poll reports these two even though they were not asked for in events.
        if (one.revents & (POLLERR | POLLHUP))
            happened |= clap::posixFdError;
        if (happened)
            fdExt->onFd(instance, w.fd, happened);
    }
#endif
}

void clapMachine::closeEditor() {
    if (!editing)
        return;
    // Cleared first, so that a nested call returns at once, and the resize handler goes before the
    // plugin tears its window down.
    editing = false;
    hostSide.resizeRequested = nullptr;
    guiExt->hide(instance);
    guiExt->destroy(instance);
}

} // namespace kelvanorix
