#pragma once

#include <cstdint>

namespace kelvanorix {

// One SoundFont modulator, as the pmod and imod chunks hold it.
struct sf_modulator {
    std::uint16_t srcOper = 0;
    std::uint16_t destOper = 0;
    std::int16_t amount = 0;
    std::uint16_t amtSrcOper = 0;
    std::uint16_t transOper = 0;

    // A modulator in a zone replaces a player's default modulator of the same sources and
    // destination. These two silence the defaults that make the note-on velocity quieter and
    // duller, for zones whose recordings already carry the loudness of their velocity.
    static sf_modulator noVelocityToAttenuation() {
        // Source: velocity, negative, concave, unipolar; destination initialAttenuation.
        return {0x0502, 48, 0, 0, 0};
    }
    static sf_modulator noVelocityToFilterCutoff() {
        // Source: velocity, negative, linear; amount source: velocity as a switch;
        // destination initialFilterFc.
        return {0x0102, 8, 0, 0x0C02, 0};
    }
};

} // namespace kelvanorix
