#pragma once

#include <chrono>

namespace kelvanorix {

class machineHost;

// Some plugins are not ready when they have loaded: padthv1 builds its tables in the
// background, and until it has, it gives silence or undefined values, however fast the dump
// asks for sound. So before its first recording a process plays probe notes (middle C at
// velocity 100, held for about a tenth of a second, then flushed as the dump flushes) through
// the machine in slot 0 of host, until two in a row sound alike: both with no undefined value
// and their levels within probeMatchDecibels, or both silent once the plugin has had
// silentPatience to get ready (a plugin that has no sound at that note), or mostUnlikeProbes in
// a row that sounded (a plugin whose notes differ by chance). Between probes it
// waits a little in real time, for the plugin's own threads. Answers false when the plugin was
// still changing after limit; the dump then goes on, and its silent notes are named.
bool warmUp(machineHost& host, bool silentGap,
            std::chrono::milliseconds limit = std::chrono::seconds(30));

inline constexpr double probeMatchDecibels = 0.5;
inline constexpr int mostUnlikeProbes = 8;
inline constexpr std::chrono::milliseconds silentPatience{3000};

} // namespace kelvanorix
