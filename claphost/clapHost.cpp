/*
 * Answers a CLAP plugin's calls into its host. The plugin gets hostRecord, asks extension for a
 * record by its id, and calls the functions in it; these find their clapHost again through
 * hostData. Requests are not carried out here: they set flags or edit the timer and descriptor
 * lists, which the owner of the clapHost reads later. Only a resize is passed on at once, through
 * resizeRequested.
 */
#include "claphost/clapHost.h"

#include "platform/diagnostics.h"
#include "platform/version.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kelvanorix {

namespace {

using clap::host;

// Milliseconds on a steady clock, the base of each timer's dueMs; whoever serves the timers must
// compare with the same clock.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The captureless lambdas convert to the plain function pointers the interface needs. A null
// message is printed as empty, since %s must not be given null.
const clap::hostLog logExtension = {[](const host*, std::int32_t severity, const char* message) {
    diagnostic("CLAP plugin (%d): %s\n", static_cast<int>(severity), message ? message : "");
}};

// Both answer true because one thread plays both parts; a plugin that asserts either role would
// otherwise complain.
const clap::hostThreadCheck threadCheckExtension = {[](const host*) { return true; },
                                                    [](const host*) { return true; }};

const clap::hostLatency latencyExtension = {[](const host*) {}};

const clap::hostState stateExtension = {[](const host*) {}};

// No rescan flag is supported, so a plugin is told not to expect its ports to be read again while
// it runs.
const clap::hostAudioPorts audioPortsExtension = {[](const host*, std::uint32_t) { return false; },
                                                  [](const host*, std::uint32_t) {}};

const clap::hostPresetLoad presetLoadExtension = {
    [](const host*, std::uint32_t, const char* location, const char* key, std::int32_t,
       const char* message) {
        diagnostic("CLAP plugin: the preset %s %s did not load: %s\n", location ? location : "",
                   key ? key : "", message ? message : "");
    },
    [](const host*, std::uint32_t, const char*, const char*) {}};

// The two bits are joined, 1 | 2 = 3, so a plugin may take notes as CLAP events or as MIDI.
const clap::hostNotePorts notePortsExtension = {
    [](const host*) { return clap::noteDialectClap | clap::noteDialectMidi; },
    [](const host*, std::uint32_t) {}};

} // namespace

// Relies on hostData being the clapHost the constructor stored, so the record must not be used
// after that object is gone.
const clapHost& clapHost::of(const host* h) {
    return *static_cast<const clapHost*>(h->hostData);
}

clapHost& clapHost::mutableOf(const host* h) {
    return *static_cast<clapHost*>(h->hostData);
}

clapHost::clapHost() {
    hostRecord.clapVersion = clap::hostVersion;
    // The record points back at this object, which is why a clapHost must stay at one address and
    // cannot be copied.
    hostRecord.hostData = this;
    hostRecord.name = "Kelvanorix";
    hostRecord.vendor = "Kelvanorix";
    hostRecord.url = "";
    hostRecord.version_ = programVersion;
    hostRecord.getExtension = extension;
    hostRecord.requestRestart = [](const host* h) { mutableOf(h).restartRequested = true; };
    hostRecord.requestProcess = [](const host*) {}; // it is always processing
    hostRecord.requestCallback = [](const host* h) { mutableOf(h).callbackRequested = true; };
}

// Returns a record with static lifetime, so the plugin may keep the pointer, or null for an id not
// in the table. The records hold no state of their own and serve every clapHost.
const void* clapHost::extension(const host*, const char* id) {
    static const clap::hostParams params = {
        [](const host* h, std::uint32_t) { mutableOf(h).parametersChanged = true; },
        [](const host*, clap::clap_id, std::uint32_t) {},
        [](const host* h) { mutableOf(h).flushRequested = true; }};
    static const clap::hostTimerSupport timerSupport = {
        [](const host* h, std::uint32_t periodMs, clap::clap_id* id) {
            clapHost& self = mutableOf(h);
            // A floor of 10 ms keeps a plugin from asking for a tick at every idle: 1 becomes 10,
            // 30 stays 30.
            const std::uint32_t period = std::max<std::uint32_t>(periodMs, 10);
            *id = self.nextTimer++;
            self.timers.push_back({*id, period, nowMs() + period});
            return true;
        },
        [](const host* h, clap::clap_id id) {
            // True only if a timer had this id, so removing it a second time gives false.
            return std::erase_if(mutableOf(h).timers, [id](const timer& t) { return t.id == id; }) >
                   0;
        }};
#ifndef _WIN32
    static const clap::hostPosixFdSupport fdSupport = {
        [](const host* h, int fd, std::uint32_t flags) {
            mutableOf(h).fds.push_back({fd, flags});
            return true;
        },
        [](const host* h, int fd, std::uint32_t flags) {
            for (watchedFd& w : mutableOf(h).fds)
                if (w.fd == fd) {
                    w.flags = flags;
                    return true;
                }
            return false;
        },
        [](const host* h, int fd) {
            return std::erase_if(mutableOf(h).fds,
                                 [fd](const watchedFd& w) { return w.fd == fd; }) > 0;
        }};
#endif
    static const clap::hostGui gui = {[](const host*) {},
                                      [](const host* h, std::uint32_t width, std::uint32_t height) {
                                          const clapHost& self = of(h);
                                          // Without an open editor no handler is set, and the
                                          // plugin learns that its request was refused.
                                          if (!self.resizeRequested)
                                              return false;
                                          self.resizeRequested(static_cast<int>(width),
                                                               static_cast<int>(height));
                                          return true;
                                      },
                                      [](const host*) { return false; },
                                      [](const host*) { return false; }, [](const host*, bool) {}};
    if (!id)
        return nullptr;
    // Built at each call, but it holds only pointers to the static records. The two preset-load
    // ids share one record, so plugins that know only the draft id are served too.
    const struct {
        const char* id;
        const void* extension;
    } offered[] = {
        {clap::extLog, &logExtension},
        {clap::extThreadCheck, &threadCheckExtension},
        {clap::extParams, &params},
        {clap::extState, &stateExtension},
        {clap::extLatency, &latencyExtension},
        {clap::extAudioPorts, &audioPortsExtension},
        {clap::extNotePorts, &notePortsExtension},
        {clap::extTimerSupport, &timerSupport},
#ifndef _WIN32
        {clap::extPosixFdSupport, &fdSupport},
#endif
        {clap::extGui, &gui},
        {clap::extPresetLoad, &presetLoadExtension},
        {clap::extPresetLoadCompat, &presetLoadExtension},
    };
    for (const auto& o : offered)
        if (std::strcmp(o.id, id) == 0)
            return o.extension;
    return nullptr;
}

} // namespace kelvanorix
