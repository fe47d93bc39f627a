// Feeds arbitrary bytes to the WAV readers (the seed's, and the one reading back a dump's own
// files) as a file. Any crash, overflow or undefined behaviour
// is a finding.

#include "audiofile/recordedWavReader.h"
#include "audiofile/sampleWavReader.h"
#include "platform/diagnostics.h"
#include "platform/userMessage.h"
#include "soundfont/h8v2_sample.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace kelvanorix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/kelvanorix-fuzz-" + std::to_string(getpid()) + ".wav";
    static const bool quiet = [] {
        setDiagnosticStream(nullptr);
        setMessageHandler([](const std::string&, const std::string&) {});
        return true;
    }();
    (void)quiet;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    sampleWavReader seedReader;
    recordedWavReader recordedReader;
    for (sampleReader* reader :
         {static_cast<sampleReader*>(&seedReader), static_cast<sampleReader*>(&recordedReader)}) {
        h8v2_sample sample;
        // What a successful load gives must be consistent: every channel buffer that exists
        // holds the frames and the guard after them.
        if (reader->load(path, &sample))
            for (int c = 0; c < sample.channels; ++c) {
                const std::size_t size = sample.channelData[c].size();
                if (size != 0 && size != static_cast<std::size_t>(sample.frames) + 64)
                    __builtin_trap();
            }
    }
    std::remove(path.c_str());
    return 0;
}
