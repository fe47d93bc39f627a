/*
 * Computes how far a dump is and words its file errors, which go through the virtual message, so a
 * front end that overrides it receives them too.
 */
#include "record/dumpObserver.h"

#include "platform/userMessage.h"

#include <algorithm>

namespace kelvanorix {

double dumpProgress::fraction() const {
    if (count <= 0)
        return 1.0;
    double within = 0.0;
    if (plannedFrames > 0)
        within = std::min(1.0, static_cast<double>(frames) / static_cast<double>(plannedFrames));
    // Index 3 of 10 with 500 of 1000 frames gives 0.35.
    return std::min(1.0, (index + within) / count);
}

void dumpObserver::message(const std::string& text) {
    userMessage(text, "Kelvanorix");
}

dumpResult dumpObserver::cannot(const char* verb, const std::string& path,
                                const std::string& reason) {
    message("Cannot " + std::string(verb) + " the file \"" + path + "\": " + reason + ".");
    return dumpResult::failed;
}

} // namespace kelvanorix
