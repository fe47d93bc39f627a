#pragma once

#include "record/frameSink.h"

#include <vector>

namespace kelvanorix {

// Keeps the opening of a recording, both channels mixed, up to the frames its buffer was made
// for, while the frames go on to next: what the takes of a note are compared by. The buffer is
// the caller's, reserved once, so that nothing is allocated while the plugin plays.
class openingSink : public frameSink {
public:
    // opening: emptied here; it holds up to its capacity.
    openingSink(frameSink& next, std::vector<float>& opening);
    bool write(const float* left, const float* right, int n) override;
    std::string failureText() const override { return next.failureText(); }

private:
    frameSink& next;
    std::vector<float>& opening;
};

} // namespace kelvanorix
