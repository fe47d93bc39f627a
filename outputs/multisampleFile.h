#pragma once

#include "record/dumpPlan.h"
#include "record/instrumentMap.h"

#include <string>
#include <vector>

namespace kelvanorix {

// The text of a Bitwig multisample's multisample.xml (UTF-8) for the recordings of a dump, the
// WAV files beside it at the archive's (or the folder's) root: <multisample name="title"> with
// its generator, category (empty: a dump knows none), creator (the author given), description
// (the comment and copyright given) and keywords (none); a <group> named after title and, with
// round robins, one for each take after the first, so an editor shows each set. Each recording
// is a <sample> in its take's group with its file, gain 0 dB, the whole file from sample-start
// to sample-stop, tune 0 and zone-logic round-robin among several takes (always-play
// otherwise), its <key root low high track>, its <velocity low high> and its <loop> (off, or
// over the sustain loop, whose seam is crossfaded in the audio: fade 0). A single note's
// recording answers for every key. Every text is escaped (xmlAttribute).
std::string multisampleText(const dumpPlan& plan, const std::vector<mappedRecording>& recordings,
                            const std::string& title, const libraryTexts& texts = {});

} // namespace kelvanorix
