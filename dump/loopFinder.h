#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvanorix {

// A sustain loop of a recording: frames start to end - 1 repeat while the key is held.
struct sustainLoop {
    std::int32_t start = 0;
    std::int32_t end = 0; // the first frame after the loop
    bool operator==(const sustainLoop&) const = default;
};

// Finds a sustain loop in the held part of a stereo recording, or answers nothing when the
// recording holds no steady, periodic sustain while the key is down (a pluck, a drum, noise, a
// decaying piano, a recording too short to search).
//
// The loop lies in the longest steady stretch of the second half of the held part (at most the
// last two seconds before the note-off): the level, measured in windows of 2048 frames, moves
// by at most 2 dB there. It ends where that stretch ends, and its length is a whole number of
// the sound's periods (expectedPeriod, in frames, is where the search for the period starts:
// the note's own), chosen so that the waveform around its start matches the one around its end
// on both channels, which also finds the beat of detuned oscillators and the cycle of a slow
// modulation.
//
// find reads the recording and keeps a coarse copy of the searched stretch while it works;
// crossfade changes the recording in place.
class loopFinder {
public:
    static constexpr std::int32_t guardFrames = 512;  // kept between loop end and note-off
    static constexpr std::int32_t levelWindow = 2048; // frames a level is measured over
    // At 44100 Hz; other rates scale them.
    static constexpr std::int32_t shortestLoop = 11025;  // a quarter of a second
    static constexpr std::int32_t longestSearch = 88200; // how far before the note-off it looks
    static constexpr std::int32_t matchWindow = 1024;    // frames compared around the points
    static constexpr std::int32_t longestCrossfade = 1024;
    static constexpr double steadyDecibels = 2.0; // how far the level may move in the loop
    static constexpr double leastMatch = 0.95;    // correlation of the waveforms at the points
    static constexpr double tieMatch = 0.002;     // matches this close are as good
    // The coarse search compares at most this many points in all; the best few of it are
    // searched again frame by frame.
    static constexpr std::int32_t coarseWork = 2'000'000;
    static constexpr std::size_t refinedCandidates = 8;

    // heldFrames: where the note-off came (or the recording's length, if it never did).
    static std::optional<sustainLoop> find(const float* left, const float* right,
                                           std::int32_t frames, std::int32_t heldFrames,
                                           double expectedPeriod, std::int32_t rate = 44100);

    // Crossfades the frames before the loop's end into those before its start, so that the
    // jump from end back to start continues the waveform without a click. The frames after
    // the loop (the release) stay as they are.
    static void crossfade(float* channel, const sustainLoop& loop);
};

// The period of a MIDI note at rate, in frames.
double notePeriod(int note, int rate = 44100);

} // namespace kelvanorix
