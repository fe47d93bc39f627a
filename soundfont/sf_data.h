#pragma once

#include "audiofile/riffWriter.h"
#include "platform/temporaryFile.h"
#include "soundfont/h8v2_sample.h"
#include "soundfont/list.h"
#include "soundfont/sampleSource.h"
#include "soundfont/sf_instrumentHeader.h"
#include "soundfont/sf_presetHeader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// One SoundFont 2 bank in memory: the INFO texts, the version, and the owning lists of samples,
// instruments and presets, in file order. Bag and sample indices are not stored; the writer
// computes them from the lists.
//
// Order of calls: fill the texts and lists (a zone's sampleID counts sample headers: two for
// each stereo sample, left then right), then write once. Or write as the samples come: fill the
// texts and set with24Bits, beginWriting, then for each sample of the list in order its left
// channel, then its right (writeChannel), then the presets and instruments, and endWriting. The
// bank owns everything added to its lists; one thread at a time. Writing streams the samples
// through one fixed buffer and allocates nothing per sample; samples whose points wait in a
// source are read one channel at a time into one buffer, made once for the longest.
class sf_data {
public:
    // The zero points after every channel of every sample: SoundFont 2.01 files hold at least
    // 46, so that a player's interpolation past a sample's end reads silence.
    static constexpr std::uint32_t guardPoints = 46;

    sf_data() = default;
    ~sf_data() = default; // the writer closes first, then presets, instruments, samples go
    sf_data(const sf_data&) = delete;
    sf_data& operator=(const sf_data&) = delete;

    // Streams the bank to fileName as a SoundFont 2 file and closes it. False when the file
    // could not be created or not everything could be written (writer.failureText() says why);
    // the caller removes such a file. A bank holding a sample that is not two-channel is
    // refused before anything is written: the sample headers describe stereo pairs only.
    // Every instrument's instrumentBagIndex is set on the way.
    bool write(const std::string& fileName);

    // The bank's samples written as they come: the file's header and texts, then the sample
    // data a channel at a time. False when the file cannot be created. With 24 bits the lowest
    // 8 of each point wait in a temporary file until the end. Failures after it show in
    // writer.failed().
    bool beginWriting(const std::string& fileName);
    // The next channel's points, as they are to be written: frames points of data, then the
    // zero guard points.
    void writeChannel(const float* data, std::int32_t frames);
    // The rest of the bank after the last sample (its presets, instruments and sample headers),
    // and closes the file; as write answers.
    bool endWriting();

    char name[128] = {};
    char soundEngine[16] = {};
    char product[16] = {};
    char engineers[64] = {};
    char creationDate[64] = {};
    char software[64] = {};
    char comment[128] = {};
    char rightsNotice[128] = {};
    std::uint16_t versionMajor = 0;
    std::uint16_t versionMinor = 0;
    list<h8v2_sample> samples;
    list<sf_instrumentHeader> instruments;
    list<sf_presetHeader> presets;
    riffWriter writer;
    // Writes the samples with 24 bits: the upper 16 in "smpl" as every player reads them, the
    // lowest 8 in the "sm24" chunk of SoundFont 2.04 for the players that know it. Without
    // it the 16 bits are dithered.
    bool with24Bits = false;
    // Where the points of the samples that hold none (no channel data) come from; not owned.
    // Such a sample keeps its channels, frames, loop, rate, key and name.
    sampleSource* source = nullptr;

private:
    void writeInfo();
    void writeSampleData();
    void writeLowerBytes();
    // The points of channel c of sample s, number index in the list: its own, or the source's
    // in points (null, with the writer failed, when the source cannot give them).
    const float* channelPoints(const h8v2_sample& s, std::size_t index, std::int32_t c);
    void writePresets();
    void writeInstruments();
    void writeSampleHeaders();

    std::vector<float> points; // a sample's channel from the source, sized once for the longest
    // The lowest 8 bits of every 24-bit point written, in order, until sm24 is written.
    std::unique_ptr<temporaryFile> lowerBytes;
};

} // namespace kelvanorix
