/*
 * Delays the stream by up to endFadeFrames frames, because only at finish is it known which frames
 * are the last. Call finish after the last write: it fades what is still held and sends it on.
 */
#include "record/fadingSink.h"

#include <algorithm>

namespace kelvanorix {

bool fadingSink::write(const float* left, const float* right, int n) {
    // Whatever is older than the last endFadeFrames of what has come goes on now.
    if (n >= endFadeFrames) {
        const int direct = n - endFadeFrames;
        if (!release(held) || !next.write(left, right, direct))
            return false;
        std::copy_n(left + direct, endFadeFrames, heldLeft.begin());
        std::copy_n(right + direct, endFadeFrames, heldRight.begin());
        held = endFadeFrames;
        return true;
    }
    // n is below endFadeFrames here, so the count stays below held. If endFadeFrames were 256, 200
    // held and 100 new frames would release 44 and end with 256 held.
    if (!release(std::max(0, held + n - endFadeFrames)))
        return false;
    std::copy_n(left, n, heldLeft.begin() + held);
    std::copy_n(right, n, heldRight.begin() + held);
    held += n;
    return true;
}

bool fadingSink::release(int count) {
    if (count == 0)
        return true;
    if (!next.write(heldLeft.data(), heldRight.data(), count))
        return false;
    std::copy(heldLeft.begin() + count, heldLeft.begin() + held, heldLeft.begin());
    std::copy(heldRight.begin() + count, heldRight.begin() + held, heldRight.begin());
    held -= count;
    return true;
}

bool fadingSink::finish() {
    fadeOut(heldLeft.data(), held);
    fadeOut(heldRight.data(), held);
    return release(held);
}

} // namespace kelvanorix
