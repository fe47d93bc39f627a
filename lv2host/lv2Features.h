#pragma once

#include "lv2host/lv2World.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix {

// What an LV2 instance is given of the host: the URID map (also as the deprecated URI map that
// older plugins such as Foo YC20 still ask for, with the event extension's reference counting
// for their event ports), the options (block lengths and
// sample rate), bounded block lengths, and the worker. Recording is offline, nothing waits on
// the plugin's work: the worker does it at once, on the thread that schedules it, and keeps the
// responses until the run is over, when the plugin gets them.
class lv2Features {
public:
    lv2Features(lv2World& world, float sampleRate, std::int32_t longestBlock);
    lv2Features(const lv2Features&) = delete;
    lv2Features& operator=(const lv2Features&) = delete;

    // The list instantiate takes, ended by nullptr.
    const LV2_Feature* const* list() const { return features.data(); }
    // The instance's worker, once it is made (none: the plugin has no worker interface).
    void attachWorker(LV2_Handle handle, const LV2_Worker_Interface* worker);
    // After a run: the plugin gets the responses of the work it scheduled, then its end_run.
    void endRun();

    // The required feature of uri that this host does not give, for the user; empty when the
    // host gives every one. Fixed and power-of-two block lengths are not given: a dump's
    // blocks are 64 frames and the flush's 256, and a note may end a block early.
    static std::string missing(const LilvPlugin* plugin);

private:
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle self, std::uint32_t size,
                                      const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle self, std::uint32_t size,
                                     const void* data);

    // The URI map's feature, as http://lv2plug.in/ns/ext/uri-map lays it out: the host's data,
    // then a function from a URI (in the context of an extension's map, which ours need not
    // tell apart) to a number.
    struct uriMap {
        void* callbackData;
        std::uint32_t (*uriToId)(void* callbackData, const char* map, const char* uri);
    };
    static std::uint32_t idOf(void* world, const char* map, const char* uri);

    float rate;
    std::int32_t shortestBlock = 1;
    std::int32_t longest;
    std::array<LV2_Options_Option, 5> options{};
    LV2_Worker_Schedule scheduler{};
    uriMap uris{};
    std::array<LV2_Feature, 7> given{};
    std::array<const LV2_Feature*, 8> features{};
    LV2_Handle workerHandle = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    // Responses waiting for the end of the run, each its size then its bytes; room for them
    // is made once, so a run allocates nothing.
    std::vector<unsigned char> waiting;
    std::size_t waitingBytes = 0;
    std::vector<unsigned char> delivering;
};

} // namespace kelvanorix
