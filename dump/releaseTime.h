#pragma once

namespace kelvanorix {

class h8v2_sample;

// How long the release of a recording's zone or region is, in seconds, so that letting go of
// a key plays the release the dump recorded; 0 when the recording has no tail (its note-off,
// at noteOffFrame, came after its end).
//
// Players let a release fall linearly in decibels, by some 96 dB over its time, on top of
// whatever the sample plays. The recorded release must lead, so the envelope takes no more
// than 3 dB off it:
// - A sample that plays once reaches its recorded tail when the key is let go: the release
//   takes at most 3 dB off the whole tail, and the voice ends with the sample.
// - A looped sample reaches its tail only after the rest of its loop (its loop ends at the
//   note-off, so a key let go at the recorded time goes straight on into the tail). The
//   release takes at most 3 dB off the first half second of the tail, where the recorded
//   release is heard, and so still fades a key let go in the middle of a long loop by 6 dB a
//   second while the loop plays out.
double releaseSeconds(const h8v2_sample& sample, long long noteOffFrame);
// The same for a recording of frames at rate that plays once.
double releaseSeconds(long long frames, long long noteOffFrame, double rate);

} // namespace kelvanorix
