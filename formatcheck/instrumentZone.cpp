/*
 * Builds the label a report gives a zone, and cuts a sample's path down to its file name.
 */
#include "formatcheck/instrumentZone.h"

#include "record/noteNames.h"

#include <algorithm>

namespace kelvanorix {

std::string zoneName(const instrumentZone& zone) {
    // Clamped because the root is used as an index into the note names; the zone keeps its own
    // value.
    const int root = std::clamp(zone.rootKey, 0, 127);
    return std::string(noteNames[static_cast<std::size_t>(root)].data()) + " v" +
           std::to_string(zone.velocities.lo) + "-" + std::to_string(zone.velocities.hi) + " (" +
           zone.sample + ")" + (zone.releaseTrigger ? " release" : "");
}

std::string sampleFileName(std::string_view path) {
    // Both separators count on every platform, so "a\b/c.wav" gives "c.wav"; a path without one is
    // returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace kelvanorix
