#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvanorix {

// A sustain loop of a recording: frames start to end - 1 repeat while the key is held. The
// crossfade blends the last crossfadeFrames of the loop into the frames before its start.
struct sustainLoop {
    std::int32_t start = 0;
    std::int32_t end = 0; // the first frame after the loop
    std::int32_t crossfadeFrames = 0;
    bool operator==(const sustainLoop&) const = default;
};

// Finds a sustain loop in the held part of a stereo recording, or answers nothing when the
// level of the held part does not stay steady (a pluck, a drum, a decaying piano, silence, a
// recording too short to search).
//
// A synthesiser's sustain is rarely still: an LFO makes its level ripple, detuned oscillators
// beat, a chorus swirls. So the finder first looks for the period of that motion, the lag at
// which the level's curve repeats best, and judges steadiness on the level averaged over one
// such period. The steady part is the longest stretch ending at the note-off in which that
// averaged level stays within steadyDecibels and drifts by at most driftDecibels (over the
// stretch, or over a second if it is shorter); a sound that passes loops, whatever its waveform
// (noise and swirling pads included). One whose averaged level falls by more than fallDecibels
// over that stretch, or over the last two seconds when it is shorter, is decaying (a piano, a
// plucked string, an electric piano under its tremolo) and is not looped at all: a loop would
// hold it at its key-up level for as long as the key is held.
//
// The loop ends at the note-off, so that a player that lets go at the recorded time goes
// straight into the recorded release, and is as long as the steady part allows, in whole
// periods of the motion, so that the motion goes on as it was recorded instead of freezing.
// Its start is moved by up to a period and a half of the note (expectedPeriod, in frames) to
// where the waveform before it matches the waveform before the end best. The crossfade is a
// quarter of the loop, from 0.1 to 0.5 s, when the waveforms match; as long as the loop
// allows, up to 0.5 s, when they do not.
//
// find reads the recording and allocates a few small working arrays; crossfade changes one
// channel in place.
class loopFinder {
public:
    // At 44100 Hz; other rates scale them.
    static constexpr std::int32_t levelWindow = 1024;   // frames a level is measured over
    static constexpr std::int32_t shortestLoop = 11025; // a quarter of a second
    static constexpr std::int32_t shortestFade = 4410;  // 0.1 s
    static constexpr std::int32_t longestFade = 22050;  // 0.5 s
    static constexpr std::int32_t matchWindow = 1024;   // frames compared before the points
    static constexpr double steadyDecibels = 3.0;       // how far the averaged level may move
    static constexpr double driftDecibels = 1.5;        // how far its trend may take it in the loop
    static constexpr double fallDecibels = 1.0; // how far it may fall in the loop, or in 2 s
    static constexpr double goodMatch = 0.9;    // correlation of waveforms that splice well

    // heldFrames: where the note-off came (or the recording's length, if it never did).
    static std::optional<sustainLoop> find(const float* left, const float* right,
                                           std::int32_t frames, std::int32_t heldFrames,
                                           double expectedPeriod, std::int32_t rate = 44100);

    // A loop for a sustained sound whose level never held steady (a slow swell, a motion that
    // does not repeat), which must not fall silent while its key is held: the longest stretch
    // ending at heldFrames, past the first quarter of the held part, whose ends splice best
    // (longest first, the first that matches well), crossfaded as find does. Nothing when the
    // held part is too short to hold a loop, or when its level falls as find judges it: a slow
    // decay is no sustain that never settles.
    static std::optional<sustainLoop> findAnyway(const float* left, const float* right,
                                                 std::int32_t frames, std::int32_t heldFrames,
                                                 double expectedPeriod, std::int32_t rate = 44100);

    // Crossfades the loop's last crossfadeFrames into the frames before its start, so that the
    // jump from end back to start continues the waveform without a click; an equal-power fade
    // where the two differ (noise, beating), a linear one where they are alike. The frames
    // after the loop (the release) stay as they are.
    static void crossfade(float* channel, const sustainLoop& loop);
};

// The period of a MIDI note at rate, in frames.
double notePeriod(int note, int rate = 44100);

} // namespace kelvanorix
