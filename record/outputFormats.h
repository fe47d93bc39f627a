#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

enum class outputFormat { soundFont, wavSeries, sfz, decentSampler, multisample, mpcKeygroup };
enum class sampleFormat { pcm16, pcm24, float32 };

struct dumpSettings;

// What a dump can write, in one table that the engine, the plan's file list, both front ends
// and the command line's help read. A new format is a row here (and its value above) and its
// sink in outputs/ (made in outputs/outputSinks.cpp).
struct outputFormatFacts {
    outputFormat format;
    const char* name;      // on the command line: "sf2"
    const char* label;     // in the output dialog: ".sf2 multisample"
    const char* extension; // of the instrument file, BASE.EXT; empty: none
    bool recordingFiles;   // every recording in a WAV file of its own
    bool ownFolder;        // those files in a folder named after the base name
    bool floatSamples;     // 32-bit float samples allowed
    // A flush after every recording, a single note's too: a bank's samples must not hear one
    // another. The others flush between the notes of a range only.
    bool flushEveryNote;
    bool roundRobins;     // several takes of a note, played in turn
    bool releaseTriggers; // samples a player starts when the key is let go
    // Several programs in one instrument file sound at once unless key switches choose one:
    // such a format writes a file per program, or one behind key switches (keyswitchFirst)
    // where it has them.
    bool switchesPrograms;
    bool keySwitches;
    // A release sample quieter by so many dB for every second its key was held (SFZ's
    // rt_decay), so that a decaying note let go late releases from as low as it had come.
    bool releaseDecay;
};

const std::vector<outputFormatFacts>& outputFormats();
const outputFormatFacts& factsOf(outputFormat format);
// The format the command line names so, or none.
const outputFormatFacts* formatNamed(std::string_view name);
// The formats a list such as "sfz,dspreset,sf2" names, each once, in its order; empty when a
// name is none of the table's.
std::vector<outputFormat> formatsNamed(std::string_view list);
// "sf2, wav or sfz", for the help.
std::string formatNames();

// A dump writes several formats from one pass over the notes. The questions below of a dump
// are asked of all its formats (takesOf answers the most any takes); those of one format are
// asked of its own settings (withFormat), as each output does.

// Every format a dump of settings writes, each once, its first format first.
std::vector<outputFormat> formatsOf(const dumpSettings& settings);
// settings as a dump that writes format alone.
dumpSettings withFormat(const dumpSettings& settings, outputFormat format);
// Whether a dump of settings writes format.
bool writes(const dumpSettings& settings, outputFormat format);
// "sfz,dspreset": the formats of a dump as the command line names them.
std::string formatList(const dumpSettings& settings);

// The takes of each note a dump of settings records: its round robins where a format holds
// them, else one.
int takesOf(const dumpSettings& settings);
// Whether the dump writes each recording's release as a sample of its own (releaseSamples, in a
// format with release triggers).
bool writesReleaseSamples(const dumpSettings& settings);
// Whether one of the formats of settings keeps a recording in a file of its own.
bool writesRecordingFiles(const dumpSettings& settings);
// Whether a dump of settings writes an instrument file for each of its programs: several
// programs, in a format that would sound them at once, without key switches.
bool instrumentPerProgram(const dumpSettings& settings);
// Whether a dump of settings puts its programs behind key switches in one instrument file.
bool programsBehindSwitches(const dumpSettings& settings);
// Whether a flush follows every recording of a dump of settings.
bool flushesAfterEachNote(const dumpSettings& settings);
// Whether every format of settings holds its samples (a bank holds no float). Each front end
// says it its own way when not.
bool samplesFit(const dumpSettings& settings);

} // namespace kelvanorix
