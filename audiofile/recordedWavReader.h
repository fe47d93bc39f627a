#pragma once

#include "audiofile/sampleReader.h"

namespace kelvanorix {

// Reads back the WAV files a dump writes: 16 or 24-bit integer PCM or 32-bit float, one or two
// channels, into a sample of floats in -1..+1 at the file's rate. Every chunk length is checked
// against the RIFF size and the file's end; a data chunk cut short, a format it does not read or
// a file without data is refused with the reason in errorText. Prints nothing and shows no
// message: the caller says what failed.
class recordedWavReader : public sampleReader {
public:
    bool load(const std::string& fileName, h8v2_sample* sample) override;
};

} // namespace kelvanorix
