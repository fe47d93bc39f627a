#pragma once

#include "analysis/fadeOut.h"
#include "record/frameSink.h"

#include <array>

namespace kelvanorix {

// Passes frames on to next, holding back the latest endFadeFrames so that finish can fade them
// out, as a bank's samples end: a file written while the plugin plays then ends without a click.
// Holds a fixed buffer; nothing is allocated while the plugin plays.
class fadingSink : public frameSink {
public:
    explicit fadingSink(frameSink& next) : next(next) {}

    bool write(const float* left, const float* right, int n) override;
    std::string failureText() const override { return next.failureText(); }
    // Fades the frames held back and writes them; false when the write fails.
    bool finish();

private:
    // Writes the oldest count frames held back and keeps the rest at the front.
    bool release(int count);

    frameSink& next;
    std::array<float, endFadeFrames> heldLeft{};
    std::array<float, endFadeFrames> heldRight{};
    int held = 0;
};

} // namespace kelvanorix
