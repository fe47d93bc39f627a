#pragma once

namespace kelvanorix {

class h8v2_sample;

// How long the release of a recording's zone or region is, in seconds, so that letting go of
// a key plays the release the dump recorded; 0 when the recording has no tail (its note-off,
// at noteOffFrame, came after its end).
//
// Players let a release fall linearly in decibels, by some 96 dB over its time.
// - A sample that plays once reaches its recorded tail when the key is let go: the release is
//   long enough to take no more than 3 dB off that tail, and the voice ends with the sample.
// - A looped sample reaches its tail only after the rest of its loop: the release falls as fast
//   as the recorded tail does, from the level before the note-off to the level at its end.
double releaseSeconds(const h8v2_sample& sample, long long noteOffFrame);
// The same for a recording of frames at rate that plays once.
double releaseSeconds(long long frames, long long noteOffFrame, double rate);

} // namespace kelvanorix
