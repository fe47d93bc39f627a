#pragma once

#include <string>
#include <vector>

namespace kelvanorix {

// One recording as a manifest line tells of it, for the people who build data sets of
// instrument notes: what played it, what it is, and where its file is.
struct manifestRecording {
    std::string plugin; // as the dump was given it; in a catalogue, the plugin's name
    int program = -1;   // -1: the plugin's program as it was, or a sound file's
    std::string programName;
    int note = 60;
    int velocity = 127;
    int take = 1;     // of its round robins, from 1
    std::string file; // relative to the dump's folder (a catalogue's root)
    long long frames = 0;
    int rate = 44100;
    float peak = 0.0f; // as the plugin gave it, 1 being full scale
    bool looped = false;
    long long loopStart = 0;
    long long loopEnd = 0; // the frame after the loop
    long long noteOffFrame = 0;
    std::string state; // the sound the dump kept beside its files, relative as file; or none
};

// The recording as one line of JSON, ending in '\n'.
std::string manifestLine(const manifestRecording& r);

// The recording a manifest line tells of (the fields a catalogue checks: plugin, program, note,
// velocity, take, file, frames, rate, state); false, with r unchanged, when line is not a
// recording's.
bool readManifestLine(const std::string& line, manifestRecording& r);

// A dump's manifest lines moved into a catalogue: "plugin" becomes pluginName, and "file" and
// "state" are put under folder. Throws std::runtime_error for a line that is not a manifest's.
std::string catalogueLines(const std::string& lines, const std::string& pluginName,
                           const std::string& folder);

} // namespace kelvanorix
