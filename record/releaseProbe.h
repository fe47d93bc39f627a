#pragma once

#include "record/dumpObserver.h"
#include "record/dumpSettings.h"
#include "record/noteRenderer.h"

namespace kelvanorix {

class frameSink;
class machineBody;

// How the plugin releases a note let go early, which a long recording cannot tell where its
// sound had died away or was falling by its key-up: a key let go after a fraction of a second
// falls as the plugin's damper or envelope makes it, not as the end of the natural decay did.
// The probe plays the recording's note again at its velocity, held releaseProbeMilliseconds,
// lets it go and records (into nothing) until it has fallen 60 dB below its peak or
// releaseProbeLongestMs has passed; its release is measured as a recording's is
// (renderedNote::releaseSeconds). Only the zone's release comes of it (instrumentMap::add),
// and with release samples its sound from its key-up on, which becomes the release sample: a
// key let go early falls from where the plugin's would, not from the long note's key-up.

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

// What a probe found: its release in seconds, 0 when it measured none (a note that died before
// its key-up, a stop), and how many frames of its sound from its key-up on went into the
// sink it was given.
struct probedRelease {
    double seconds = 0.0;
    long long frames = 0;
    bool keptWhole = true; // false: the sink failed (its failureText says why)
};

// Plays the probe on machine, the plugin flushed before; progress goes on from place (its
// frames those of the recording before it). keep, where not null, takes the probe's sound from
// its key-up on, after it has ended: the recording's capture, which it then follows.
probedRelease probeRelease(machineBody& machine, const dumpSettings& settings,
                           dumpObserver& observer, int note, int velocity, dumpProgress place,
                           frameSink* keep = nullptr);

} // namespace kelvanorix
