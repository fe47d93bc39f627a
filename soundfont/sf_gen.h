#pragma once

#include <cstdint>

namespace kelvanorix {

// SoundFont generator numbers used here.
enum sf_generatorType : std::uint16_t {
    sfgPan = 17,
    sfgReleaseVolEnv = 38,
    sfgInstrument = 41,
    sfgKeyRange = 43,
    sfgVelRange = 44,
    sfgSampleModes = 54,
    sfgSampleID = 53,
    sfgOverridingRootKey = 58,
};

// One generator: its number and a 2-byte amount, kept in file order (little-endian) and copied
// to the file as it is.
struct sf_gen {
    std::uint16_t oper = 0;
    std::uint8_t amount[2] = {0, 0};

    static sf_gen value(std::uint16_t oper, std::int16_t amount) {
        const auto bits = static_cast<std::uint16_t>(amount);
        return {oper, {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)}};
    }
    static sf_gen range(std::uint16_t oper, std::uint8_t lo, std::uint8_t hi) {
        return {oper, {lo, hi}};
    }
};

} // namespace kelvanorix
