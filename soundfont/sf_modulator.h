#pragma once

#include <cstdint>

namespace kelvanorix {

// One SoundFont modulator. Banks built here carry none; the record exists so zones have the
// shape of the format.
struct sf_modulator {
    std::uint16_t srcOper = 0;
    std::uint16_t destOper = 0;
    std::int16_t amount = 0;
    std::uint16_t amtSrcOper = 0;
    std::uint16_t transOper = 0;
};

} // namespace kelvanorix
