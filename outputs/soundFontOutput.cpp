#include "outputs/soundFontOutput.h"

#include "analysis/loopFinder.h"
#include "analysis/releaseTime.h"
#include "outputs/soundFontVelocity.h"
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

namespace {

// Sample mode 1: loop for as long as the voice sounds, so that the release envelope takes the
// loop down as the plugin's release fell, from wherever the key is let go.
constexpr std::int16_t loopContinuously = 1;

// Today as the SoundFont format's INFO dates are written: "December 18, 2026".
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[64] = {};
    std::strftime(text, sizeof text, "%B %d, %Y", &local);
    return text;
}

// The bank's name is its base name; who made it, its rights and a comment are the user's.
void describeBank(sf_data& bank, const dumpSettings& settings) {
    bank.versionMajor = 2;
    bank.versionMinor = 1;
    copyTerminated(bank.name, settings.outBaseName);
    copyTerminated(bank.soundEngine, "E-mu 10K2");
    copyTerminated(bank.product, "SBAWE32");
    copyTerminated(bank.engineers, settings.texts.author);
    copyTerminated(bank.creationDate, today());
    copyTerminated(bank.software, softwareName);
    copyTerminated(bank.comment, settings.texts.comment.empty()
                                     ? std::string("Sampled with ") + softwareName + "."
                                     : settings.texts.comment);
    copyTerminated(bank.rightsNotice, settings.texts.copyright);
}

void addZone(list<sf_zone>& zones, std::int32_t id, std::initializer_list<sf_gen> generators) {
    auto zone = std::make_unique<sf_zone>();
    for (const sf_gen& g : generators)
        zone->generators.add(std::make_unique<sf_gen>(g), 0);
    zones.add(std::move(zone), id);
}

// The release as players count it, in timecents; 0 (none) when the recording has no tail.
std::int16_t releaseTimecents(double seconds) {
    if (seconds <= 0.0)
        return 0;
    const long timecents = std::lround(1200.0 * std::log2(seconds));
    return static_cast<std::int16_t>(std::clamp(timecents, -11999L, 8000L));
}

// Zones A (left channel, panned left) and B (right channel, panned right) of one recording.
// The key range comes first and the velocity range second, as players expect, and the sample
// last.
void addRecordingZones(sf_instrumentHeader& instrument, int sampleIndex,
                       const mappedRecording& facts) {
    for (int side = 0; side < 2; ++side) {
        auto zone = std::make_unique<sf_zone>();
        const auto add = [&zone](const sf_gen& g) {
            zone->generators.add(std::make_unique<sf_gen>(g), 0);
        };
        if (facts.keyRange)
            add(sf_gen::range(sfgKeyRange, static_cast<std::uint8_t>(facts.keys.lo),
                              static_cast<std::uint8_t>(facts.keys.hi)));
        if (facts.velocityRange)
            add(sf_gen::range(sfgVelRange, static_cast<std::uint8_t>(facts.velocities.lo),
                              static_cast<std::uint8_t>(facts.velocities.hi)));
        add(sf_gen::value(sfgPan, side ? 500 : -500));
        if (const std::int16_t release =
                releaseTimecents(facts.releaseFor(soundFontReleaseDecibels));
            release != 0)
            add(sf_gen::value(sfgReleaseVolEnv, release));
        if (facts.loop)
            add(sf_gen::value(sfgSampleModes, loopContinuously));
        add(sf_gen::value(sfgSampleID, static_cast<std::int16_t>(2 * sampleIndex + side)));
        // The recording carries its velocity's brightness; its loudness follows what was
        // measured, or stays as recorded.
        if (!facts.velocityCurve.empty() || !facts.tracksVelocity) {
            for (const sf_modulator& m : velocityModulators(facts.velocityCurve, facts.velocity))
                zone->modulators.add(std::make_unique<sf_modulator>(m), 0);
            zone->modulators.add(
                std::make_unique<sf_modulator>(sf_modulator::noVelocityToFilterCutoff()), 0);
        }
        instrument.zones.add(std::move(zone), side);
    }
}

} // namespace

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
    // One instrument and one preset for each program, named after it. Program N is preset
    // N % 128 in bank N / 128, so that a bank select and a program change reach every one.
    std::vector<sf_instrumentHeader*> instruments;
    for (std::size_t p = 0; p < plan.programs.size(); ++p) {
        const plannedProgram& program = plan.programs[p];
        const auto id = static_cast<std::int32_t>(p);
        auto instrument = std::make_unique<sf_instrumentHeader>();
        copyPadded(instrument->name, program.baseName);
        instruments.push_back(bank.instruments.add(std::move(instrument), id)->item.get());
        auto preset = std::make_unique<sf_presetHeader>();
        copyPadded(preset->name, program.baseName);
        const int number = std::max(program.number, 0);
        preset->preset = static_cast<std::uint16_t>(number % 128);
        preset->bank = static_cast<std::uint16_t>(number / 128);
        addZone(preset->zones, 0, {sf_gen::value(sfgInstrument, static_cast<std::int16_t>(p))});
        bank.presets.add(std::move(preset), id);
    }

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
