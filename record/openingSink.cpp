/*
 * Copies the mono mix of the first frames into the caller's vector and passes every block on
 * whole, whether or not the vector has room left.
 */
#include "record/openingSink.h"

#include <algorithm>

namespace kelvanorix {

openingSink::openingSink(frameSink& next, std::vector<float>& opening)
    : next(next), opening(opening) {
    // clear() keeps the capacity, which is the limit write() works to.
    opening.clear();
}

bool openingSink::write(const float* left, const float* right, int n) {
    const auto room = static_cast<int>(opening.capacity() - opening.size());
    for (int i = 0; i < std::min(n, room); ++i)
        opening.push_back(0.5f * (left[i] + right[i]));
    return next.write(left, right, n);
}

} // namespace kelvanorix
