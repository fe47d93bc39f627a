#pragma once

#include "audiofile/sampleReader.h"

#include <cstdint>
#include <cstdio>

namespace kelvanorix {

// The "fmt " body of a WAV file as far as it is kept: its first 18 bytes.
struct waveFormat {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

// Reads RIFF WAVE files of 8-bit or 16-bit integer PCM, one or two channels, into a sample of
// floats in -1..+1. It walks the chunks up to the RIFF size or the end of the file, whichever
// comes first, and never reads a data chunk beyond the end of the file. Shows the data chunk's
// size and channel count and the sample's length as user messages, and prints the format.
class sampleWavReader : public sampleReader {
public:
    sampleWavReader() = default;
    ~sampleWavReader() override;

    bool load(const std::string& fileName, h8v2_sample* sample) override;

    char riffId[4] = {};
    std::uint32_t riffSize = 0;
    char formType[4] = {};
    char chunkId[4] = {};
    std::uint32_t chunkSize = 0;
    waveFormat format;

private:
    enum class step { next, stop, failed };

    bool walk(h8v2_sample& sample);
    step readFormat();
    step readData(h8v2_sample& sample);
    bool readSamples(h8v2_sample& sample, int bytesPerSample);
    void closeFile();

    std::FILE* file = nullptr;
    bool formatSeen = false;
};

} // namespace kelvanorix
