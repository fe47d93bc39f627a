#pragma once

#include "outputs/outputSink.h"
#include "outputs/sfzFile.h"
#include "record/fadingSink.h"
#include "record/frameSink.h"
#include "record/instrumentMap.h"
#include "record/openingSink.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvanorix {

class h8v2_sample;
class stagedFile;
class temporaryFile;
class wavWriter;
struct wavInstrument;

// The WAV, SFZ, Decent Sampler, Bitwig multisample and MPC keygroup outputs of a dump: one WAV file
// per recording of the plan, BASE_NOTE.wav (Piano_C#3.wav), BASE_NOTE_vVELOCITY.wav with several
// velocity layers (Piano_C#3_v80.wav), each program under its own base name; 16, 24 or 32-bit float
// samples at the dump's rate, with a "smpl" and an "inst" chunk that give a sampler the root key,
// the key and velocity ranges and the sustain loop. With SFZ or Decent Sampler the files go into a
// folder named after the base name, beside one BASE.sfz or BASE.dspreset that maps them; a
// multisample archive, BASE.multisample, takes them in with its multisample.xml (the folder
// goes when nothing else maps them), or they go into the folder BASE.multisample itself; an MPC
// program, BASE.xpm, lies beside them as a WAV series does.
//
// The frames reach the file as they come, with no limiting, the last 128 faded out as a bank's
// samples are so that no file ends in a click: as the plugin plays them, or from a worker's
// capture, or, for a recording that needs its peak known first (a note's normalising gain),
// from the engine's capture once it is known. One that must be seen whole (a sustain loop, DC
// removal) comes whole; normalising the whole bank keeps every recording in one capture file
// until the last is known. Every file is complete on disk, under its own name, when it is
// reported. A note the plugin failed on leaves its keys to its neighbours: their files'
// instrument chunks are set again at the end.
// Round robins are BASE_NOTE_rr2.wav and on; where a program's plugin played every take of
// every note to the byte alike, its later takes' files are taken away again, and the
// instrument file alternates between the takes left.
class wavOutput : public outputSink {
public:
    // settings: of the first format written to this folder; instrumentFormats: those whose
    // instrument files map the WAV files here (SFZ and Decent Sampler share their folder).
    // writer: the front end's, reused for every file, or null for one of the output's own; it
    // is closed again on every way out.
    wavOutput(const dumpSettings& settings, const dumpPlan& plan, dumpObserver& observer,
              std::vector<outputFormat> instrumentFormats, wavWriter* writer);
    ~wavOutput() override;

    // Refuses, before anything is recorded, what an instrument format cannot hold (an MPC
    // program's keygroups and layers).
    dumpResult begin() override;
    // Every recording, but the takes after the first where no format here plays them.
    bool wants(std::size_t index) const override;
    dumpResult open(std::size_t index, const renderedNote* known, frameSink*& into) override;
    dumpResult accept(const finishedRecording& recording) override;
    void abandon() override;
    dumpResult finish() override;
    // WAV files but those normalised as a whole bank.
    bool adopts() const override { return !normalizesBank(); }
    // Maps recording's files as they are, their keys set back to its own (an instrument written
    // without its neighbours gave them theirs); its takes are judged from the files.
    dumpResult adopt(const finishedRecording& recording) override;
    // Its WAV file, and its release sample where one was written.
    std::vector<std::string> filesOf(std::size_t index) const override;

private:
    // A recording kept in the shared capture file until its gain is known: one file for all,
    // so that a dump of thousands of recordings does not run out of open files.
    struct take {
        std::size_t index = 0;
        std::int64_t offset = 0; // where its frames start in the file
        long long frames = 0;
        long long probedFrames = 0; // of its release probe's sound, after its own
        renderedNote note;          // as recorded
        std::optional<sustainLoop> loop;
    };
    // The sinks a file's frames go through on their way in, made for each file.
    struct fileChain;

    bool normalizesBank() const { return settings.normalize == normalization::bank; }
    // Stages recording index's file and opens the writer on it, or tells why it cannot.
    dumpResult beginFile(const std::string& name);
    // Keeps recording index's frames in the shared capture file; null when it cannot.
    frameSink* keepTake(std::size_t index);
    // Closes the file the chain wrote, as recording mapped, and says so.
    dumpResult closeFile(const mappedRecording& mapped);
    dumpResult writeTake(const take& kept, float loudest);
    // Writes sample, scaled by gain and faded out at its end, as recording index's file; sample
    // is left as it is. Its release sample is probed, where given (the release probe's sound
    // from its key-up on), else its own from its note-off.
    dumpResult writeFile(std::size_t index, const h8v2_sample& sample, const renderedNote& note,
                         double gain, const std::optional<sustainLoop>& loop,
                         const h8v2_sample* probed);
    // The release of recording mapped, sample from noteOffFrame on, as a file of its own, as
    // loud as its recording's file (gain).
    dumpResult writeRelease(const mappedRecording& mapped, const h8v2_sample& sample,
                            long long noteOffFrame, double gain);
    // The files of format that map the WAV files, BASE.sfz or BASE.dspreset, or one for each
    // program (instrumentPerProgram).
    dumpResult writeInstrument(outputFormat format);
    // The text of the instrument file of regions in own's format.
    std::string instrumentText(const dumpSettings& own, const std::vector<mappedRecording>& regions,
                               const std::string& title) const;
    // Whether the WAV files here are only staged for multisample archives, which hold them: they
    // go once the archives are written (removeArchivedFiles).
    bool onlyInArchives() const;
    dumpResult removeArchivedFiles();
    // The instrument file at path, of regions, its title shown where the format shows one; own:
    // the dump's settings for its format. A multisample archive holds the regions' WAV files.
    dumpResult writeInstrumentFile(const dumpSettings& own, const std::string& path,
                                   const std::vector<mappedRecording>& regions,
                                   const std::string& title);
    // Judges the recording just written (its opening) against the takes of its note kept so
    // far: one alike another is left out, one unlike them joins them.
    void judgeTake(std::size_t index);
    // Takes away the takes the plugin played alike another of their note, and says so, and how
    // far apart the takes kept are.
    dumpResult dropRepeatedTakes();
    // Gives the keys of the recordings the plugin failed on to their neighbours: in the map,
    // and in the instrument chunks of the files written already.
    dumpResult coverSkippedKeys();
    static wavInstrument instrumentOf(const mappedRecording& m);

    const std::vector<outputFormat> instrumentFormats;
    std::unique_ptr<wavWriter> ownWriter;
    wavWriter& writer;
    std::string folder;                 // where the WAV files go
    std::unique_ptr<stagedFile> file;   // being written
    std::unique_ptr<fileChain> chain;   // into it
    std::optional<captureSink> keeping; // of a take kept whole until the end
    std::vector<take> kept;
    std::unique_ptr<temporaryFile> keptCaptures;
    // The opening of the recording being written (openingSink), and the openings of the takes
    // kept of the note and layer being recorded, with how far apart they are.
    std::vector<float> opening;
    struct takeGroup {
        int program = -1;
        int note = -1;
        int layer = -1;
        std::vector<std::vector<float>> openings;
        double differenceSum = 0.0; // in dB, over each pair of them
        int pairs = 0;
    } takes;
    std::set<std::size_t> repeatedTakes;
    // Of every note and layer whose takes differ: its tag and their mean difference in dB.
    std::vector<std::pair<std::string, double>> takeSpreads;
    // Closes the group of takes being judged, its spread noted.
    void closeTakeGroup();
    // What the dump says of the takes left out, by program (their count).
    std::string repeatedTakesText(const std::map<int, int>& droppedOf) const;
    instrumentMap map; // of the recordings whose files are written
};

} // namespace kelvanorix
