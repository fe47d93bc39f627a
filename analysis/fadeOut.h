#pragma once

namespace kelvanorix {

// How many frames at the end of every recording are faded out, so that no file ends in a click.
inline constexpr int endFadeFrames = 128;

// A linear fade over count samples in place: sample i is scaled by 1 - i / count, so the first
// keeps its value and the last is scaled by 1 / count. Gain and step are single-precision.
void fadeOut(float* buffer, int count);

// The end fade of a recording's file of frames frames, in place: its last endFadeFrames, or all
// of a shorter one. (fadingSink does the same to frames as they come.)
void fadeEnd(float* channel, int frames);

} // namespace kelvanorix
