#pragma once

#include "record/dumpObserver.h"

#include <chrono>
#include <string>

namespace kelvanorix {

// How long a dump has left, judged from how long it has taken so far: the time its part done
// (dumpProgress::fraction) took, for the part still to come. The clock starts at the first
// report; nothing is said before a recording is through, nor in the last seconds.
class timeLeft {
public:
    using clock = std::chrono::steady_clock;

    // The seconds left after progress, as of now; negative while not known.
    double seconds(const dumpProgress& progress, clock::time_point now = clock::now());
    // The same for the user: "about 45 s left", "about 3 min left", "about 1 h 20 min left";
    // empty while not known.
    std::string text(const dumpProgress& progress, clock::time_point now = clock::now());

private:
    bool started = false;
    clock::time_point start;
};

} // namespace kelvanorix
