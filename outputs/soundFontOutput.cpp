#include "outputs/soundFontOutput.h"

#include "analysis/loopFinder.h"
#include "analysis/releaseTime.h"
#include "outputs/bankLayout.h"
#include "outputs/spilledSamples.h"
#include "platform/byteOrder.h"
#include "platform/fixedText.h"
#include "platform/stagedFile.h"
#include "platform/version.h"
#include "record/captureFile.h"
#include "record/frameSink.h"
#include "soundfont/sf_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

soundFontOutput::soundFontOutput(dumpRecordings& dump)
    : dump(dump), map(dump.settings, dump.plan) {}

dumpResult soundFontOutput::write() {
    const dumpSettings& settings = dump.settings;
    const dumpPlan& plan = dump.plan;
    // Reserved before the first note, so a folder that takes no files, or a name that may not
    // be replaced, is found before any work is done.
    stagedFile file(settings.outDirectory, settings.outBaseName + ".sf2");
    if (!file.isReady())
        return dump.cannot("create", file.finalPath(), file.error());
    sf_data bank;
    describeBank(bank, settings);
    // Each recording's points wait on disk once it is made: a bank of thousands of notes holds
    // one of them in memory at a time.
    spilledSamples spilled;
    if (!spilled.isReady())
        return dump.cannot("create", "a temporary file", spilled.why());
    bank.source = &spilled;
    const std::vector<sf_instrumentHeader*> instruments = addPrograms(bank, plan);

    const std::size_t count = plan.recordings.size();
    std::vector<float> peaks; // of each recorded sample
    for (std::size_t index = 0; index < count; ++index) {
        auto sample = std::make_unique<h8v2_sample>();
        float peak = 0.0f;
        bool skipped = false;
        const dumpResult result = recordNote(index, *sample, peak, skipped);
        if (result != dumpResult::written)
            return result;
        if (skipped)
            continue;
        if (!spilled.keep(*sample))
            return dump.cannot("write", spilled.path(), spilled.why());
        // Sample headers count the samples kept: a skipped recording leaves no gap.
        bank.samples.add(std::move(sample), static_cast<int>(peaks.size()));
        peaks.push_back(peak);
        if (flushesAfterEachNote(settings))
            dump.flush();
    }
    if (dump.nothingRecorded())
        return dumpResult::failed; // the plugin failed on every note: no bank of nothing
    map.coverSkippedKeys();
    map.followVelocity();
    for (std::size_t s = 0; s < map.recordings().size(); ++s) {
        const mappedRecording& m = map.recordings()[s];
        addRecordingZones(*instruments[static_cast<std::size_t>(m.programIndex)],
                          static_cast<int>(s), m);
    }
    // Every recording is known: each is normalised as it is read back for the bank.
    const float loudest = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
    for (std::size_t i = 0; i < peaks.size(); ++i)
        spilled.setGain(i, dump.gain(peaks[i], loudest));
    bank.with24Bits = settings.samples == sampleFormat::pcm24;
    if (bank.with24Bits)
        bank.versionMinor = 4; // the sm24 chunk is SoundFont 2.04
    dumpProgress done;
    done.index = done.count = static_cast<int>(count);
    dump.observer.progress(done);
    if (!bank.write(file.stagingPath()))
        return dump.cannot("write", file.finalPath(), bank.writer.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    dump.observer.fileWritten(file.finalPath());
    return dumpResult::written;
}

dumpResult soundFontOutput::recordNote(std::size_t index, h8v2_sample& sample, float& peak,
                                       bool& skipped) {
    const plannedRecording& r = dump.plan.recordings[index];
    sample.rootKey = static_cast<std::uint8_t>(r.note);
    sample.sampleRate = static_cast<float>(dump.settings.sampleRate);
    capturedRecording captured;
    if (const dumpResult taken = dump.take(index, captured, skipped);
        taken != dumpResult::written || skipped)
        return taken;
    copyTerminated(sample.name, sampleName(r));
    if (const dumpResult read = dump.readBack(captured, sample); read != dumpResult::written)
        return read;
    const renderedNote& rendered = captured.note;
    peak = rendered.peak;
    const std::optional<sustainLoop> loop = dump.prepare(sample, r.note, rendered);
    dump.finished(index, sample, rendered, loop);
    map.add(index, rendered, loop);
    return dumpResult::written;
}

// "C-4", "C-4 v80" with several layers, "p3 C-4 v80" with several programs.
std::string soundFontOutput::sampleName(const plannedRecording& r) const {
    std::string name = dump.plan.fileTag(r);
    std::replace(name.begin(), name.end(), '_', ' ');
    if (dump.plan.programs.size() > 1)
        name = "p" +
               std::to_string(dump.plan.programs[static_cast<std::size_t>(r.programIndex)].number) +
               " " + name;
    return name;
}

} // namespace kelvanorix
