/*
 * Builds the feature list a plugin is instantiated with and runs the plugin's worker on its
 * behalf. The features point into this object, so it has to outlive the instance. list is needed
 * before the instance exists, attachWorker right after, and endRun after every run. Work is done
 * inside the plugin's own schedule call; its responses are packed into a buffer and delivered by
 * endRun.
 */
#include "lv2host/lv2Features.h"

#include "lv2host/lv2EventBuffer.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace kelvanorix {

namespace {

// Bytes of responses one run can hold, counting the size stored before each.
constexpr std::size_t responseRoom = 1 << 16;
// The URID map's forerunner and the event ports that came before atom sequences, deprecated
// and still required by older plugins.
constexpr const char* uriMapFeature = "http://lv2plug.in/ns/ext/uri-map";
constexpr const char* eventFeature = "http://lv2plug.in/ns/ext/event";

// The features this host gives, and those plugins may ask for that need nothing.
constexpr const char* givenFeatures[] = {
    LV2_URID__map,
    LV2_URID__unmap,
    uriMapFeature,
    eventFeature,
    LV2_OPTIONS__options,
    LV2_WORKER__schedule,
    LV2_BUF_SIZE__boundedBlockLength,
    LV2_CORE__hardRTCapable,
    LV2_CORE__inPlaceBroken,
    LV2_CORE__isLive,
};

} // namespace

lv2Features::lv2Features(lv2World& world, float sampleRate, std::int32_t longestBlock)
    : rate(sampleRate), longest(longestBlock), waiting(responseRoom), delivering(responseRoom) {
    const LV2_URID intType = world.map(LV2_ATOM__Int);
    const auto option = [](LV2_URID key, LV2_URID type, std::uint32_t size, const void* value) {
        return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, key, size, type, value};
    };
    // The options hold addresses of this object's members, not their values, which is one reason
    // it cannot be copied. The entry with key 0 and no value ends the list.
    options = {
        option(world.map(LV2_BUF_SIZE__minBlockLength), intType, sizeof shortestBlock,
               &shortestBlock),
        option(world.map(LV2_BUF_SIZE__maxBlockLength), intType, sizeof longest, &longest),
        option(world.map(LV2_BUF_SIZE__nominalBlockLength), intType, sizeof longest, &longest),
        option(world.map(LV2_PARAMETERS__sampleRate), world.map(LV2_ATOM__Float), sizeof rate,
               &rate),
        LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    scheduler.handle = this;
    scheduler.schedule_work = schedule;
    // The old URI map hands out the same numbers as the URID map, so a plugin may use both side by
    // side.
    uris = {&world, idOf};
    given = {
        LV2_Feature{LV2_URID__map, world.mapFeature()},
        LV2_Feature{LV2_URID__unmap, world.unmapFeature()},
        LV2_Feature{uriMapFeature, &uris},
        LV2_Feature{eventFeature, lv2EventBuffer::hostFeature()},
        LV2_Feature{LV2_OPTIONS__options, options.data()},
        LV2_Feature{LV2_WORKER__schedule, &scheduler},
        LV2_Feature{LV2_BUF_SIZE__boundedBlockLength, nullptr},
    };
    // The list is an array of pointers with one place more than there are features; the last one
    // holds the nullptr that ends it.
    for (std::size_t i = 0; i < given.size(); ++i)
        features[i] = &given[i];
    features.back() = nullptr;
}

std::uint32_t lv2Features::idOf(void* world, const char*, const char* uri) {
    return static_cast<lv2World*>(world)->map(uri);
}

// Checks required features only; a plugin can do without the optional ones. The first one lacking
// is reported, and it is copied because its text belongs to the nodes freed below.
std::string lv2Features::missing(const LilvPlugin* plugin) {
    LilvNodes* const required = lilv_plugin_get_required_features(plugin);
    std::string lacking;
    LILV_FOREACH(nodes, i, required) {
        const char* const uri = lilv_node_as_uri(lilv_nodes_get(required, i));
        bool found = false;
        for (const char* given : givenFeatures)
            found = found || std::strcmp(uri, given) == 0;
        if (!found && lacking.empty())
            lacking = uri;
    }
    lilv_nodes_free(required);
    return lacking;
}

// An interface without a work function counts as no worker, so schedule and endRun need to test
// just the one pointer. Responses left from before are dropped.
void lv2Features::attachWorker(LV2_Handle handle, const LV2_Worker_Interface* interface) {
    workerHandle = handle;
    worker = interface && interface->work ? interface : nullptr;
    waitingBytes = 0;
}

// Calls work at once, so its responses are already waiting when this returns. Before attachWorker,
// or without a worker, the plugin is told that scheduling failed.
LV2_Worker_Status lv2Features::schedule(LV2_Worker_Schedule_Handle self, std::uint32_t size,
                                        const void* data) {
    auto& features = *static_cast<lv2Features*>(self);
    if (!features.worker)
        return LV2_WORKER_ERR_UNKNOWN;
    return features.worker->work(features.workerHandle, respond, self, size, data);
}

LV2_Worker_Status lv2Features::respond(LV2_Worker_Respond_Handle self, std::uint32_t size,
                                       const void* data) {
    auto& features = *static_cast<lv2Features*>(self);
    // Responses lie end to end with no padding: one of 10 bytes takes 4 + 10 = 14, and the next
    // starts at 14. The sizes may therefore be unaligned, which is why they are copied with
    // memcpy.
    const std::size_t needed = sizeof size + size;
    // A response that does not fit is refused whole, so the buffer never ends in a partial one.
    if (features.waitingBytes + needed > features.waiting.size())
        return LV2_WORKER_ERR_NO_SPACE;
    unsigned char* const place = features.waiting.data() + features.waitingBytes;
    std::memcpy(place, &size, sizeof size);
    std::memcpy(place + sizeof size, data, size);
    features.waitingBytes += needed;
    return LV2_WORKER_SUCCESS;
}

void lv2Features::endRun() {
    if (!worker)
        return;
    // A response may schedule more work, whose responses wait for the next run.
    std::swap(waiting, delivering);
    const std::size_t bytes = waitingBytes;
    waitingBytes = 0;
    // Without a work_response function the responses are discarded, but end_run is still called.
    for (std::size_t at = 0; worker->work_response && at + sizeof(std::uint32_t) <= bytes;) {
        std::uint32_t size = 0;
        std::memcpy(&size, delivering.data() + at, sizeof size);
        worker->work_response(workerHandle, size, delivering.data() + at + sizeof size);
        at += sizeof size + size;
    }
    if (worker->end_run)
        worker->end_run(workerHandle);
}

} // namespace kelvanorix
