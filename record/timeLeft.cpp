/*
 * Scales the time since the first report by the share still to do, and words the result for the
 * user.
 */
#include "record/timeLeft.h"

#include <cmath>

namespace kelvanorix {

double timeLeft::seconds(const dumpProgress& progress, clock::time_point now) {
    if (!started) {
        started = true;
        start = now;
    }
    const double done = progress.fraction();
    if (progress.index < 1 || done <= 0.0 || done >= 1.0)
        return -1.0;
    const double taken = std::chrono::duration<double>(now - start).count();
    // 30 s taken for a quarter gives 30 * 0.75 / 0.25 = 90 s.
    return taken * (1.0 - done) / done;
}

std::string timeLeft::text(const dumpProgress& progress, clock::time_point now) {
    const double left = seconds(progress, now);
    // This also catches the -1.0 for not known.
    if (left < 1.0)
        return {};
    // Rounded as far as an estimate is worth: seconds under a minute, minutes under an hour.
    const long rounded = std::lround(left);
    // Tested after rounding, so 59.6 becomes 60 and reads as 1 min.
    if (rounded < 60)
        return "about " + std::to_string(rounded) + " s left";
    const long minutes = std::lround(left / 60.0);
    if (minutes < 60)
        return "about " + std::to_string(minutes) + " min left";
    return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) +
           " min left";
}

} // namespace kelvanorix
