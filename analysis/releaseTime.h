#pragma once

#include <cstddef>

namespace kelvanorix {

// How a note falls silent once its key is let go, measured from the recording, so that an
// instrument's release envelope can fall as the plugin's does from wherever a player lets go.
//
// Players let a release fall exponentially (by so many decibels over the release time they are
// given: see the scales below), and so do most synthesisers, so one number describes it: the
// time the sound takes to fall 60 dB. Where the plugin's fall is not exponential (a linear
// ramp, a fast drop and a long quiet tail), the time is a compromise, in ratios, between the
// one that keeps its first 20 dB and the one that keeps the deepest fall recorded (up to 60
// dB), the first weighing three times the second: the ear follows the start of a release most.
//
// power holds the mean square of both channels of the recording, a value for each block of
// blockFrames; the note-off came after block noteOffBlock - 1. Answers 0 when the recording
// holds no release: no block after the note-off, or a sound already silent (60 dB below its
// peak, or below -100 dBFS) when the key went up.
double releaseSeconds(const float* power, std::size_t blocks, std::size_t noteOffBlock,
                      int blockFrames, double rate);

// The release of a sound that had died away when its key went up, which has no release of its
// own to follow: slow enough that the tail the recording holds (tailFrames at rate) plays out
// as recorded, losing no more than 3 dB to the envelope, for a player that lets go early.
double tailRelease(long long tailFrames, double rate);

// The longest release written: a sound that hardly falls after its note-off (an organ with an
// endless release, a recording cut short) still ends.
inline constexpr double longestRelease = 100.0;

// How far a player's release envelope falls over the release time it is given, in decibels:
// SoundFont players from full to nothing (96 dB, as FluidSynth counts its envelope), and SFZ
// and Decent Sampler players by e^-9 (78 dB, as sfizz does).
inline constexpr double soundFontReleaseDecibels = 96.0;
inline constexpr double sfzReleaseDecibels = 78.2;

// With a release sample, the recording's own region only gives way to it, over this long.
inline constexpr double releaseSampleCrossfade = 0.03;

// The release time to give a player whose release falls releaseDecibels over it, so that the
// sound falls 60 dB in seconds60.
double envelopeRelease(double seconds60, double releaseDecibels);

} // namespace kelvanorix
