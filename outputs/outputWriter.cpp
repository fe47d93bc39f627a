/*
 * Picks the writer for the format the settings name; the WAV, SFZ and Decent Sampler formats share
 * one, and any other value answers failed.
 */
#include "outputs/outputWriter.h"

#include "outputs/soundFontOutput.h"
#include "outputs/wavOutput.h"

namespace kelvanorix {

dumpResult writeOutput(dumpRecordings& dump, wavWriter& writer) {
    switch (dump.settings.format) {
    case outputFormat::soundFont:
        return soundFontOutput(dump).write();
    case outputFormat::wavSeries:
    case outputFormat::sfz:
    case outputFormat::decentSampler:
        return wavOutput(dump, writer).write();
    }
    return dumpResult::failed;
}

} // namespace kelvanorix
