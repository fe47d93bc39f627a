#pragma once

#include "record/dumpPlan.h"
#include "record/instrumentMap.h"

#include <string>
#include <vector>

namespace kelvanorix {

// What an MPC (or Force) keygroup program holds at most.
inline constexpr int mpcMostKeygroups = 128;
inline constexpr int mpcMostLayers = 4;

// Why a program of notes recorded at layers velocities makes no keygroup program: more notes
// (each note a keygroup) or more velocity layers (each a keygroup's layer) than one holds; empty
// when it does.
std::string mpcLimitProblem(std::size_t notes, std::size_t layers);

// The text of an MPC keygroup program, BASE.xpm (the XML of MPC 2 and later, file version 2.1),
// for the recordings of a dump, whose WAV files lie beside it: the program named title, a
// keygroup (<Instrument>) for each note's keys (every key for a single note), its velocity
// layers as up to four <Layer>s, each naming its sample without the ".wav" as the MPC looks it
// up beside the program, with its velocity range, its root note (numbered as the MPC numbers
// notes: one above MIDI's), no tuning, and its sustain loop: the layer plays to the loop's end
// and loops from its start (the seam crossfaded in the audio), and the keygroup's release
// envelope (VolumeRelease, over mpcReleaseSeconds) takes the note away as the plugin's release
// did. Only the first take of each note is played: a keygroup has no round robins here.
std::string xpmText(const dumpPlan& plan, const std::vector<mappedRecording>& recordings,
                    const std::string& title);

// The release time at VolumeRelease 1; the envelope is taken to run in proportion below it.
inline constexpr double mpcReleaseSeconds = 10.0;

} // namespace kelvanorix
