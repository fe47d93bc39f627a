#pragma once

#include <vector>

namespace kelvanorix {

class dumpPlan;
class sf_data;
struct dumpSettings;
struct mappedRecording;
struct sf_instrumentHeader;

// How a dump's recordings are laid out in a SoundFont bank, for every bank a dump makes (the
// SoundFont output's, and the one made to play a WAV, SFZ or Decent Sampler dump).

// The bank's INFO: its base name as its name, the day, the software, and who made it, its
// rights and a comment as the user gave them.
void describeBank(sf_data& bank, const dumpSettings& settings);

// One instrument and one preset for each program of plan, named after it (program N is preset
// N % 128 in bank N / 128, so that a bank select and a program change reach every one); answers
// the instruments, in the plan's order of programs.
std::vector<sf_instrumentHeader*> addPrograms(sf_data& bank, const dumpPlan& plan);

// Zones A (left channel, panned left) and B (right channel, panned right) of one recording,
// whose stereo sample is the bank's sampleIndex: its keys, velocities, release, loop and
// velocity response as facts has them.
void addRecordingZones(sf_instrumentHeader& instrument, int sampleIndex,
                       const mappedRecording& facts);

} // namespace kelvanorix
