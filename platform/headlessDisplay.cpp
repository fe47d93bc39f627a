/*
 * Chooses Qt's offscreen platform through the environment when nothing there names a display or
 * platform.
 */
#include "platform/headlessDisplay.h"

#include <cstdlib>

namespace kelvanorix {

void offerHeadlessDisplay() {
#ifndef _WIN32
    const auto set = [](const char* name) {
        const char* const value = std::getenv(name);
        // An empty value counts as unset, so setenv has to overwrite.
        return value != nullptr && *value != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
}

} // namespace kelvanorix
