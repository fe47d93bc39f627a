#pragma once

#include "record/dumpPlan.h"
#include "record/instrumentMap.h"

#include <string>
#include <vector>

namespace kelvanorix {

// The text of a Decent Sampler instrument (BASE.dspreset, UTF-8 XML) for the recordings of a
// dump: a small user interface that shows title, and one <group> per program, named after it,
// whose ampVelTrack is 1 where the player's velocity shapes the level and 0 where each layer
// plays at its recorded level. Each recording is a <sample> with its file (in samplesFolder,
// beside the .dspreset file), root, key and velocity ranges, sustain loop (loopEnd the loop's
// last frame, playing on after the key-up; its seam is crossfaded in the audio, so no crossfade
// of the player's) and release; what the library says of itself (texts) in
// comments. Every text is escaped (xmlAttribute), so that any program name makes well-formed
// XML.
// With firstSwitch (not -1) and several programs, key firstSwitch + p enables program p's groups
// and disables the others (a <midi> element of note bindings); the first program plays until a
// switch is pressed.
std::string dspresetText(const dumpPlan& plan, const std::vector<mappedRecording>& recordings,
                         const std::string& samplesFolder, const std::string& title,
                         const libraryTexts& texts = {}, int firstSwitch = -1);

} // namespace kelvanorix
