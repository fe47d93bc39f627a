#pragma once

#include "record/dumpObserver.h"
#include "record/dumpSettings.h"
#include "record/noteRenderer.h"

namespace kelvanorix {

class machineBody;

// How the plugin releases a note let go early, which a long recording cannot tell where its
// sound had died away or was falling by its key-up: a key let go after a fraction of a second
// falls as the plugin's damper or envelope makes it, not as the end of the natural decay did.
// The probe plays the recording's note again at its velocity, held releaseProbeMilliseconds,
// lets it go and records (into nothing) until it has fallen 60 dB below its peak or
// releaseProbeLongestMs has passed; its release is measured as a recording's is
// (renderedNote::releaseSeconds). It is no sample: only the zone's release comes of it
// (instrumentMap::add).

inline constexpr long releaseProbeMilliseconds = 300;
inline constexpr long releaseProbeLongestMs = 20000; // after its key-up
inline constexpr double releaseProbeEndDb = -60.0;

// Whether a recording just made as note says is followed by a release probe: the first take
// of each note and layer whose long note was not sustained at its key-up (a sustained note's
// own release is the plugin's from a held sound), when the settings ask and its key-down is
// longer than the probe's (else the recording measured it already).
bool probesRelease(const dumpSettings& settings, int take, const renderedNote& note);

// The release a recording's zone falls by, in seconds to fall 60 dB: its probe's where the
// note was neither sustained nor looped and was probed; else its own, or for a sound that had
// died away by its key-up, the tail it recorded playing out (tailRelease).
double zoneReleaseSeconds(const renderedNote& note, bool looped, int rate);

// Plays the probe on machine, the plugin flushed before; progress goes on from place (its
// frames those of the recording before it). Answers its release in seconds, 0 when it
// measured none (a note that died before its key-up, a stop).
double probeRelease(machineBody& machine, const dumpSettings& settings, dumpObserver& observer,
                    int note, int velocity, dumpProgress place);

} // namespace kelvanorix
