/*
 * Builds a playable bank from WAV files a dump has already written. Each first take is loaded,
 * given its key, name and loop, and its points are copied into a temporary file, from which the
 * bank draws them when it is written at the end. One running number ties a sample to its zones.
 * The first failure ends the work with its text.
 */
#include "outputs/previewBank.h"

#include "audiofile/recordedWavReader.h"
#include "outputs/bankLayout.h"
#include "outputs/spilledSamples.h"
#include "platform/fixedText.h"
#include "platform/paths.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"
#include "record/instrumentMap.h"
#include "soundfont/sf_data.h"

#include <memory>

namespace kelvanorix {

std::string writePreviewBank(const std::string& path, const dumpSettings& settings,
                             const dumpPlan& plan, const std::vector<mappedRecording>& recordings,
                             const std::string& folder) {
    sf_data bank;
    describeBank(bank, settings);
    spilledSamples spilled;
    if (!spilled.isReady())
        return spilled.why();
    // The bank gets only a pointer, so spilled has to live until write has returned.
    bank.source = &spilled;
    const std::vector<sf_instrumentHeader*> instruments = addPrograms(bank, plan);
    // Counts the samples kept, not the recordings: seqPosition 1, 2, 1 gives samples 0 and 1,
    // without a gap.
    int kept = 0;
    for (const mappedRecording& recording : recordings) {
        if (recording.seqPosition != 1)
            continue; // a bank plays one take
        auto sample = std::make_unique<h8v2_sample>();
        const std::string file = joinPath(folder, plan.wavFileName(recording.recording));
        if (recordedWavReader reader; !reader.load(file, sample.get()))
            return "cannot read \"" + file + "\": " + reader.errorText;
        sample->rootKey = static_cast<std::uint8_t>(recording.rootKey);
        copyTerminated(sample->name, plan.fileTag(plan.recordings[recording.recording]));
        if (recording.loop) {
            sample->loopStart = recording.loop->start;
            sample->loopEnd = recording.loop->end;
        }
        if (!spilled.keep(*sample))
            return spilled.why();
        mappedRecording played = recording;
        played.releaseSample = false;
        addRecordingZones(*instruments[static_cast<std::size_t>(recording.programIndex)], kept,
                          played);
        // The number goes up only here, after the zones above have used it for this same sample.
        bank.samples.add(std::move(sample), kept++);
    }
    if (kept == 0)
        return "no recording was written";
    if (!bank.write(path))
        return bank.writer.failureText();
    return {};
}

} // namespace kelvanorix
