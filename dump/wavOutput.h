#pragma once

#include "dump/dumpContext.h"
#include "dump/sfzFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

class h8v2_sample;
class stagedFile;
class temporaryFile;
class wavWriter;
struct wavInstrument;

// The WAV and SFZ outputs of a dump: one WAV file per recording of the plan, BASE_NOTE.wav
// (Piano_C#3.wav), BASE_NOTE_vVELOCITY.wav with several velocity layers (Piano_C#3_v80.wav),
// each program under its own base name; 16, 24 or 32-bit float samples at the dump's rate, with
// a "smpl" and an "inst" chunk that give a sampler the root key, the key and velocity ranges and
// the sustain loop. With SFZ the files go into a folder named after the base name, beside one
// BASE.sfz that maps them.
//
// The plugin's frames reach the file as they come, with no limiting, the last 128 faded out as
// a bank's samples are so that no file ends in a click. When a
// recording needs to be seen whole first (for its sustain loop, or its normalising gain) it
// goes through a capture file; normalising the whole bank keeps every capture until the last
// recording is known. Every file is complete on disk, under its own name, when it is reported;
// a flush follows each recording of a range (not a single note). A note the plugin failed on
// leaves its keys to its neighbours: their files' instrument chunks are set again at the end.
class wavOutput {
public:
    // writer is the front end's, reused for every file; it is closed again on every way out.
    wavOutput(dumpContext& dump, wavWriter& writer);
    ~wavOutput();

    dumpResult write();

private:
    // A recording kept in the shared capture file until its gain is known: one file for all,
    // so that a dump of thousands of recordings does not run out of open files.
    struct take {
        std::size_t index = 0;
        long offset = 0; // where its frames start in the file
        long long frames = 0;
        float peak = 0.0f;
        std::optional<sustainLoop> loop;
    };

    // Opens the shared writer on a staged file, or tells why it cannot.
    dumpResult begin(const stagedFile& file);
    dumpResult writeDirect(std::size_t index);
    dumpResult recordTake(std::size_t index);
    dumpResult writeTake(const take& kept, float loudest);
    // Writes sample, scaled by gain and faded out at its end, as recording index's file.
    dumpResult writeFile(std::size_t index, h8v2_sample& sample, double gain);
    dumpResult writeSfz();
    // Gives the keys of the recordings the plugin failed on to their neighbours: in the files'
    // instrument chunks, and in the SFZ regions still to be written.
    dumpResult coverSkippedKeys();
    std::string fileName(std::size_t index) const;
    wavInstrument instrumentOf(std::size_t index, const std::optional<sustainLoop>& loop) const;
    void addRegion(std::size_t index, const std::optional<sustainLoop>& loop, double release);

    dumpContext& dump;
    wavWriter& writer;
    std::string folder; // where the WAV files go
    std::vector<take> kept;
    std::unique_ptr<temporaryFile> keptCaptures;
    std::vector<sfzRegion> regions;
    std::vector<std::size_t> regionRecordings; // the plan's recording of each region
    std::vector<bool> made;                    // by the plan's recordings: a file was written
};

} // namespace kelvanorix
