#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvanorix {

// Where the points of a bank's samples wait until the bank is written, when the samples do not
// hold them: a bank of thousands of recordings then needs memory for one channel at a time.
class sampleSource {
public:
    virtual ~sampleSource() = default;

    // Fills points with frames points of channel channel of the bank's sample number sample
    // (counted in the bank's list from 0), as they are to be written. False when they cannot be
    // read; why() then says why.
    virtual bool read(std::size_t sample, std::int32_t channel, float* points,
                      std::int32_t frames) = 0;
    virtual const char* why() const = 0;
};

} // namespace kelvanorix
