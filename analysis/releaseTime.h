#pragma once

namespace kelvanorix {

// How long the release of a recording's zone or region is, in seconds, so that letting go of
// a key plays the release the dump recorded; 0 when the recording has no tail (its note-off,
// at noteOffFrame, came after its end).
//
// Players let a release fall linearly in decibels, by some 96 dB over its time, on top of
// whatever the sample plays. The recorded release must lead, so the release is long enough to
// take no more than 3 dB off the recorded tail:
// - A sample that plays once reaches its recorded tail when the key is let go, and the voice
//   ends with the sample.
// - A looped sample's loop ends at the note-off, so a key let go at the recorded time goes
//   straight on into the tail; a key let go earlier plays out the rest of its loop first, as
//   players do with a loop that lasts while the key is down.
// The recording has frames at rate.
double releaseSeconds(long long frames, long long noteOffFrame, double rate);

} // namespace kelvanorix
