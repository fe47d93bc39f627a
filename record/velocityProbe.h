#pragma once

#include <span>
#include <vector>

namespace kelvanorix {

class machineHost;

// How loud the plugin plays a note at each of several velocities, so that an instrument can
// follow its velocity response between the layers recorded, where a player's own curve would
// not. Each probe note is held for up to probeMilliseconds (no longer than the key-down time)
// and its level is its mean power over that time (both channels, in dB), attack and all: a
// velocity may make the attack louder and the sustain no louder. The velocities are
// played rising and each waits, after its key-up, until its sound has fallen probeQuietDecibels
// below its level or probeLongestWait has passed, so that what is left of it hardly touches the
// louder note after it (power adds: a rest 10 dB down moves the next level by 0.4 dB) and a
// long release costs no more than that. A velocity the plugin does not sound at is silentLevel.
void probeVelocities(machineHost& host, int note, std::span<const int> velocities, long keyDownMs,
                     int sampleRate, std::vector<float>& levels);

inline constexpr long probeMilliseconds = 300;
inline constexpr double probeQuietDecibels = 30.0;
inline constexpr long probeLongestWait = 1000; // ms
inline constexpr float silentLevel = -200.0f;  // below anything a block can measure

// The velocities a dump probes for layers recorded at the velocities given: every tenth from 10,
// 127, each layer's own and the lowest of the range each answers for (velocityRangeOf), rising.
std::vector<int> probedVelocities(const std::vector<int>& layers);

} // namespace kelvanorix
