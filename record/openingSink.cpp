#include "record/openingSink.h"

#include <algorithm>

namespace kelvanorix {

openingSink::openingSink(frameSink& next, std::vector<float>& opening)
    : next(next), opening(opening) {
    opening.clear();
}

bool openingSink::write(const float* left, const float* right, int n) {
    const auto room = static_cast<int>(opening.capacity() - opening.size());
    for (int i = 0; i < std::min(n, room); ++i)
        opening.push_back(0.5f * (left[i] + right[i]));
    return next.write(left, right, n);
}

void openingSink::keep(std::span<const float> left, std::span<const float> right,
                       std::vector<float>& opening) {
    opening.clear();
    const std::size_t frames = std::min({left.size(), right.size(), opening.capacity()});
    for (std::size_t i = 0; i < frames; ++i)
        opening.push_back(0.5f * (left[i] + right[i]));
}

} // namespace kelvanorix
