#pragma once

namespace kelvanorix {

// How fast a held note falls, in decibels a second: the straight line through its level, in
// windows of 10 ms, from frame from to frame to of the recording (left and right), as far as it
// sounds within 60 dB of its loudest there (a note that died away tells nothing after). A player
// attenuates a release sample by it for every second the key was held longer, so that a key let
// go late releases from as low as the decay had come. 0 where the level does not fall, or the
// stretch is too short to tell.
double heldDecay(const float* left, const float* right, long long from, long long to, int rate);

} // namespace kelvanorix
