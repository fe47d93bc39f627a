#pragma once

#include <chrono>

namespace kelvanorix {

class machineHost;

// Some plugins are not ready when they have loaded: padthv1 builds its tables in the
// background, and until it has, it gives silence or undefined values, however fast the dump
// asks for sound. So before its first recording a process plays probe notes (that recording's
// note and velocity, so that a plugin meets no note the dump would not play it, held for about
// a tenth of a second, then flushed as the dump flushes) through the machine in slot 0 of host,
// until two in a row sound alike (no undefined value, levels within probeMatchDecibels), or
// mostUnlikeProbes in a row sounded (a plugin whose notes differ by chance), or patience has
// passed (a plugin silent at that note, or one that gives undefined values there for good).
// Between probes it waits a little in real time, for the plugin's own threads. Answers false
// when the last probe still gave undefined values; the dump goes on either way, and names the
// notes that come out silent or undefined.
bool warmUp(machineHost& host, int note, int velocity, bool silentGap);

inline constexpr double probeMatchDecibels = 0.5;
inline constexpr int mostUnlikeProbes = 8;
inline constexpr std::chrono::milliseconds patience{3000};

} // namespace kelvanorix
