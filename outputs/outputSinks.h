#pragma once

#include "outputs/outputSink.h"

#include <memory>
#include <vector>

namespace kelvanorix {

class wavWriter;

// The outputs of a dump of settings, one for each of its formats, from the table of formats:
// a bank for a format that keeps no recording in a file of its own; WAV files for the others,
// those of formats that share a folder (SFZ, Decent Sampler) written once, with each format's
// instrument file beside them. writer is the front end's, for the first output of WAV files.
std::vector<std::unique_ptr<outputSink>> outputsOf(const dumpSettings& settings,
                                                   const dumpPlan& plan, dumpObserver& observer,
                                                   wavWriter& writer);

} // namespace kelvanorix
