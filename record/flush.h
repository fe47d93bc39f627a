#pragma once

namespace kelvanorix {

class machineHost;

inline constexpr int flushBlocks = 1024;      // of 256 frames: about 5.9 s at 44100 Hz
inline constexpr int silentFlushBlocks = 101; // below -96 dBFS end a silent gap
inline constexpr double silentGapDb = -96.0;

// Lets whatever the machine in slot 0 of host left sounding die away unrecorded: flushBlocks
// blocks of 256 frames, or with a silent gap fewer, once the output has stayed below -96 dBFS
// (or the machine's own quiet level above it: an external instrument's noise) on both channels
// for 101 of them. The dump does it after each recording, in its own process
// or in a worker, so that both give the same recordings.
void flushMachine(machineHost& host, bool silentGap);

inline constexpr int preRollBlocks = 32;      // of 256 frames: about 0.19 s at 44100 Hz
inline constexpr int mostPreRollExtra = 4096; // frames: about 0.09 s at 44100 Hz

// Readies the machine in slot 0 of host for take (from 1) of note: plays it at velocity for
// preRollBlocks and preRollExtra frames more, lets it go and flushes, so the take meets the
// plugin as a player's repeated note would, whichever process recorded the take before it,
// and each take of a note starts its free-running oscillators in another phase.
void preRoll(machineHost& host, int note, int velocity, int take, bool silentGap);

// The frames, 1 to mostPreRollExtra, a pre-roll adds for take of note at velocity: drawn from
// a fixed sequence, so that every dump and every process gives the same.
int preRollExtra(int note, int velocity, int take);

} // namespace kelvanorix
