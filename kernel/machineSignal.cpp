/*
 * Backs both channel pointers with one zeroed vector of 4096 floats that is never resized, so they
 * stay valid.
 */
#include "kernel/machineSignal.h"

#include <algorithm>

namespace kelvanorix {

machineSignal::machineSignal() : storage(2 * channelLength, 0.0f) {
    channel[0] = storage.data();
    channel[1] = storage.data() + channelLength;
}

bool machineSignal::clear() {
    std::fill(storage.begin(), storage.end(), 0.0f);
    return true;
}

} // namespace kelvanorix
