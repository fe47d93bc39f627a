#pragma once

#include <cstdint>

namespace kelvanorix {

// The state of the bank writer's noise, shared by the whole process and never reset.
inline std::uint32_t ditherNoiseState = 381296920;

namespace ditherNoiseDetail {
constexpr std::uint32_t multiplier = 1103515245u;
constexpr std::uint32_t increment = 12345u;
// Modulo 2^31 needs only the low 31 bits, which 32-bit arithmetic keeps exactly.
constexpr std::uint32_t mask = 0x7FFFFFFFu;
constexpr double scale = 2147483647.0;

constexpr std::uint32_t next(std::uint32_t state) {
    return (state * multiplier + increment) & mask;
}

} // namespace ditherNoiseDetail

// The bank writer's noise: a linear congruential generator over the process-wide state, so a
// second bank continues the sequence of the first. A run of points takes the state into a local
// of its own, given here, and puts it back after (through the process-wide one, every point
// would read and write memory). Answers the new state / 2147483647, a value in [0, 1].
inline double ditherNoise(std::uint32_t& state) {
    state = ditherNoiseDetail::next(state);
    return state / ditherNoiseDetail::scale;
}

} // namespace kelvanorix
