#pragma once

#include <string>
#include <vector>

namespace kelvanorix {

class dumpPlan;
struct dumpSettings;
struct mappedRecording;

// A SoundFont bank of the recordings a WAV, SFZ or Decent Sampler dump wrote, read back from
// their WAV files in folder, so that a front end can play what any dump made through the one
// player it has: each recording's first take, with the keys, velocities, loop, release and
// velocity response recordings give it. A recording with a release sample releases by its
// measured release instead, as a bank has no release samples. Written at path; answers why it
// could not be, or an empty text.
std::string writePreviewBank(const std::string& path, const dumpSettings& settings,
                             const dumpPlan& plan, const std::vector<mappedRecording>& recordings,
                             const std::string& folder);

} // namespace kelvanorix
