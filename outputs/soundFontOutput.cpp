#include "outputs/soundFontOutput.h"

#include "outputs/bankLayout.h"
#include "outputs/bankPoints.h"
#include "platform/fixedText.h"
#include "record/normalizing.h"
#include "record/noteRenderer.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <memory>
#include <string>

namespace kelvanorix {

namespace {

// The most frames a channel's memory is made for before the first recording (16 MiB): a
// recording longer still makes more as it comes.
constexpr long long mostReservedFrames = 1LL << 22;

} // namespace

soundFontOutput::soundFontOutput(const dumpSettings& settings, const dumpPlan& plan,
                                 dumpObserver& observer)
    : outputSink(settings, plan, observer), map(this->settings, plan) {}

dumpResult soundFontOutput::begin() {
    // Reserved before the first note, so a folder that takes no files, or a name that may not
    // be replaced, is found before any work is done.
    file = std::make_unique<stagedFile>(settings.outDirectory, settings.outBaseName + ".sf2");
    if (!file->isReady())
        return observer.cannot("create", file->finalPath(), file->error());
    describeBank(bank, settings);
    bank.with24Bits = settings.samples == sampleFormat::pcm24;
    if (bank.with24Bits)
        bank.versionMinor = 4; // the sm24 chunk is SoundFont 2.04
    instruments = addPrograms(bank, plan);
    writesAsItGoes = settings.normalize != normalization::bank;
    if (writesAsItGoes) {
        if (!bank.beginWriting(file->stagingPath()))
            return observer.cannot("create", file->finalPath(), bank.writer.failureText());
        // Made now for the longest recording, not while one is recorded.
        const long long longest = std::min(longestRecordingFrames(settings), mostReservedFrames);
        held.reserve(longest);
        for (std::vector<float>& channel : writing)
            channel.reserve(static_cast<std::size_t>(longest));
        return dumpResult::written;
    }
    if (!spilled.isReady())
        return observer.cannot("create", "a temporary file", spilled.why());
    bank.source = &spilled;
    return dumpResult::written;
}

bool soundFontOutput::wants(std::size_t index) const {
    return plan.recordings[index].take == 0;
}

dumpResult soundFontOutput::open(std::size_t, const renderedNote*, frameSink*& into) {
    if (writesAsItGoes) {
        held.clear();
        into = &held;
        return dumpResult::written;
    }
    into = spilled.begin(); // its gain is given when the bank is written
    return into ? dumpResult::written : observer.cannot("write", spilled.path(), spilled.why());
}

void soundFontOutput::abandon() {
    held.clear();
    spilled.drop();
}

dumpResult soundFontOutput::accept(const finishedRecording& recording) {
    if (writesAsItGoes) {
        if (!writeBehind(recording))
            return observer.cannot("write", file->finalPath(), bank.writer.failureText());
    } else {
        const bool kept = recording.whole ? spilled.keep(*recording.whole) : spilled.end();
        if (!kept || recording.rendered.outcome == noteOutcome::sinkFailed)
            return observer.cannot("write", spilled.path(), spilled.why());
    }
    const plannedRecording& r = plan.recordings[recording.index];
    auto sample = std::make_unique<h8v2_sample>(); // its points are in the file, or in spilled
    sample->channels = 2;
    sample->frames = static_cast<std::int32_t>(
        writesAsItGoes ? static_cast<std::int64_t>(writing[0].size()) : spilled.lastFrames());
    sample->rootKey = static_cast<std::uint8_t>(r.note);
    sample->sampleRate = static_cast<float>(settings.sampleRate);
    copyTerminated(sample->name, sampleName(r));
    if (recording.loop) {
        sample->loopStart = recording.loop->start;
        sample->loopEnd = recording.loop->end;
    }
    // Sample headers count the samples kept: a skipped recording leaves no gap.
    bank.samples.add(std::move(sample), static_cast<int>(peaks.size()));
    peaks.push_back(recording.rendered.peak);
    map.add(recording.index, recording.rendered, recording.loop);
    return dumpResult::written;
}

dumpResult soundFontOutput::finish() {
    map.coverSkippedKeys();
    map.followVelocity();
    for (std::size_t s = 0; s < map.recordings().size(); ++s) {
        const mappedRecording& m = map.recordings()[s];
        addRecordingZones(*instruments[static_cast<std::size_t>(m.programIndex)],
                          static_cast<int>(s), m);
    }
    if (writesAsItGoes) {
        writer.wait();
        if (!bank.endWriting())
            return observer.cannot("write", file->finalPath(), bank.writer.failureText());
    } else {
        // Every recording is known: each is normalised as it is read back for the bank.
        const float loudest = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
        for (std::size_t i = 0; i < peaks.size(); ++i)
            spilled.setGain(i, normalizingGain(settings, peaks[i], loudest));
        if (!bank.write(file->stagingPath()))
            return observer.cannot("write", file->finalPath(), bank.writer.failureText());
    }
    if (!file->commit())
        return observer.cannot("write", file->finalPath(), file->error());
    observer.fileWritten(file->finalPath());
    return dumpResult::written;
}

bool soundFontOutput::writeBehind(const finishedRecording& recording) {
    writer.wait();
    if (bank.writer.failed())
        return false;
    if (const h8v2_sample* const whole = recording.whole)
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& points = whole->channelData[whole->channels > 1 ? c : 0];
            held.channels[c].assign(points.begin(), points.begin() + whole->frames);
        }
    for (int c = 0; c < 2; ++c)
        held.channels[c].swap(writing[c]);
    const double gain = normalizingGain(settings, recording.rendered.peak, 0.0f);
    writer.post([this, gain] {
        for (std::vector<float>& points : writing) {
            const auto frames = static_cast<std::int32_t>(points.size());
            readyBankPoints(points.data(), frames, gain);
            bank.writeChannel(points.data(), frames);
        }
    });
    return true;
}

// "C-4", "C-4 v80" with several layers, "p3 C-4 v80" with several programs.
std::string soundFontOutput::sampleName(const plannedRecording& r) const {
    std::string name = plan.fileTag(r);
    std::replace(name.begin(), name.end(), '_', ' ');
    if (plan.programs.size() > 1)
        name = "p" +
               std::to_string(plan.programs[static_cast<std::size_t>(r.programIndex)].number) +
               " " + name;
    return name;
}

} // namespace kelvanorix
