#include "dump/soundFontOutput.h"

#include "dump/fadeOut.h"
#include "dump/frameSink.h"
#include "dump/loopFinder.h"
#include "kernel/sampleRoutines.h"
#include "platform/byteOrder.h"
#include "platform/fixedText.h"
#include "platform/stagedFile.h"
#include "platform/temporaryFile.h"
#include "soundfont/sf_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

namespace {

// The address named in every bank's comment.
constexpr const char* productAddress = "https://kelvanorix.example.org/";
constexpr int fadeFrames = 128;
// Sample mode 3: loop while the key is down, then play on to the end.
constexpr std::int16_t loopThenPlayOn = 3;

void describeBank(sf_data& bank) {
    bank.versionMajor = 2;
    bank.versionMinor = 1;
    copyTerminated(bank.name, "User Bank");
    copyTerminated(bank.soundEngine, "E-mu 10K2");
    copyTerminated(bank.product, "SBAWE32");
    copyTerminated(bank.engineers, "none");
    copyTerminated(bank.creationDate, "Nov, 20 2004");
    copyTerminated(bank.software, "Kelvanorix");
    copyTerminated(bank.comment, std::string("File created by Kelvanorix tool. ") + productAddress);
    copyTerminated(bank.rightsNotice, "none");
}

void addZone(list<sf_zone>& zones, std::int32_t id, std::initializer_list<sf_gen> generators) {
    auto zone = std::make_unique<sf_zone>();
    for (const sf_gen& g : generators)
        zone->generators.add(std::make_unique<sf_gen>(g), 0);
    zones.add(std::move(zone), id);
}

// What the zones of one recording say besides their sample.
struct zoneFacts {
    bool keyRange = false; // single note: the zones cover every key, with no range of their own
    valueRange keys;
    bool velocityRange = false; // only with several layers
    valueRange velocities;
    std::int16_t releaseTimecents = 0; // 0: no release of its own
    bool looped = false;
};

// Zones A (left channel, panned left) and B (right channel, panned right) of one recording.
// The key range comes first and the velocity range second, as players expect, and the sample
// last.
void addRecordingZones(sf_instrumentHeader& instrument, int sampleIndex, const zoneFacts& facts) {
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
        if (facts.releaseTimecents != 0)
            add(sf_gen::value(sfgReleaseVolEnv, facts.releaseTimecents));
        if (facts.looped)
            add(sf_gen::value(sfgSampleModes, loopThenPlayOn));
        add(sf_gen::value(sfgSampleID, static_cast<std::int16_t>(2 * sampleIndex + side)));
        instrument.zones.add(std::move(zone), side);
    }
}

// The level of both channels of a sample over frames [from, from + n), as a power.
double levelOf(const h8v2_sample& sample, std::int32_t from, std::int32_t n) {
    double sum = 0.0;
    for (const std::vector<float>& channel : sample.channelData)
        for (std::int32_t i = from; i < from + n; ++i)
            sum += static_cast<double>(channel[static_cast<std::size_t>(i)]) *
                   channel[static_cast<std::size_t>(i)];
    return sum / std::max(n, 1);
}

// The release of a recording's zones, in timecents; 0 (none) when the recording has no tail.
// Players let a release fall linearly in decibels, by some 96 dB over its time.
// - A sample that plays once reaches its recorded tail when the key is let go: the release is
//   long enough to take no more than 3 dB off that tail, and the voice ends with the sample.
// - A looped sample reaches its tail only after the rest of its loop: the release falls as fast
//   as the recorded tail does, from the level before the note-off to the level at its end.
std::int16_t releaseTimecents(const h8v2_sample& sample, long long noteOffFrame) {
    const long long tail = sample.frames - noteOffFrame;
    if (tail <= 0)
        return 0;
    double seconds = 32.0 * static_cast<double>(tail) / 44100.0;
    if (sample.looped()) {
        const auto window = static_cast<std::int32_t>(std::min<long long>(tail, 2048));
        const double before =
            levelOf(sample, static_cast<std::int32_t>(noteOffFrame) - window, window);
        const double after = levelOf(sample, sample.frames - window, window);
        const double fall = after > 0.0 ? 10.0 * std::log10(before / after) : 96.0;
        seconds = static_cast<double>(tail) / 44100.0 * 96.0 / std::clamp(fall, 20.0, 96.0);
    }
    const long timecents = std::lround(1200.0 * std::log2(std::min(seconds, 100.0)));
    return static_cast<std::int16_t>(std::clamp(timecents, -11999L, 8000L));
}

// Reads the capture file back into a two-channel sample.
bool readCapture(std::FILE* file, h8v2_sample& sample) {
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    std::rewind(file);
    if (size < 0 || size / 8 > 0x7FFFFFFF ||
        !sample.setSize(2, static_cast<std::int32_t>(size / 8)))
        return false;
    unsigned char bytes[8 * 1024];
    for (std::int32_t f = 0; f < sample.frames;) {
        const std::int32_t n = std::min<std::int32_t>(1024, sample.frames - f);
        if (std::fread(bytes, 8, static_cast<std::size_t>(n), file) != static_cast<std::size_t>(n))
            return false;
        for (std::int32_t i = 0; i < n; ++i, ++f) {
            sample.channelData[0][static_cast<std::size_t>(f)] =
                floatFromBits(getLittleEndian32(bytes + 8 * i));
            sample.channelData[1][static_cast<std::size_t>(f)] =
                floatFromBits(getLittleEndian32(bytes + 8 * i + 4));
        }
    }
    return true;
}

void condition(h8v2_sample& sample) {
    for (int c = 0; c < 2; ++c) {
        float* const data = sample.channelData[c].data();
        if (sample.frames > fadeFrames)
            fadeOut(data + sample.frames - fadeFrames, fadeFrames);
    }
    for (int c = 0; c < 2; ++c)
        clampSamples(sample.channelData[c].data(), sample.frames);
}

} // namespace

soundFontOutput::soundFontOutput(dumpContext& dump) : dump(dump) {}

dumpResult soundFontOutput::write() {
    const dumpSettings& settings = dump.settings;
    const dumpPlan& plan = dump.plan;
    // Reserved before the first note, so a folder that takes no files, or a name that may not
    // be replaced, is found before any work is done.
    stagedFile file(settings.outDirectory, settings.outBaseName + ".sf2");
    if (!file.isReady())
        return dump.cannot("create", file.finalPath(), file.error());
    sf_data bank;
    describeBank(bank);
    // One instrument and one preset for each program, named after it; the preset number is the
    // program's.
    std::vector<sf_instrumentHeader*> instruments;
    for (std::size_t p = 0; p < plan.programs.size(); ++p) {
        const plannedProgram& program = plan.programs[p];
        const auto id = static_cast<std::int32_t>(p);
        auto instrument = std::make_unique<sf_instrumentHeader>();
        copyPadded(instrument->name, program.baseName);
        instruments.push_back(bank.instruments.add(std::move(instrument), id)->item.get());
        auto preset = std::make_unique<sf_presetHeader>();
        copyPadded(preset->name, program.baseName);
        preset->preset = static_cast<std::uint16_t>(std::max(program.number, 0));
        preset->bank = 0;
        addZone(preset->zones, 0, {sf_gen::value(sfgInstrument, static_cast<std::int16_t>(p))});
        bank.presets.add(std::move(preset), id);
    }

    const std::size_t count = plan.recordings.size();
    for (std::size_t index = 0; index < count; ++index) {
        const plannedRecording& r = plan.recordings[index];
        auto sample = std::make_unique<h8v2_sample>();
        const dumpResult recorded = recordNote(index, *sample);
        if (recorded != dumpResult::written)
            return recorded;
        zoneFacts facts;
        facts.keyRange = !settings.singleNote;
        facts.keys = r.keys;
        facts.velocityRange = plan.layers.size() > 1;
        facts.velocities = r.velocities;
        facts.releaseTimecents = releaseTimecents(*sample, dump.noteOffFrame());
        facts.looped = sample->looped();
        const auto sampleIndex = static_cast<int>(index);
        bank.samples.add(std::move(sample), sampleIndex);
        addRecordingZones(*instruments[static_cast<std::size_t>(r.programIndex)], sampleIndex,
                          facts);
        dump.flush();
    }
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

dumpResult soundFontOutput::recordNote(std::size_t index, h8v2_sample& sample) {
    const plannedRecording& r = dump.plan.recordings[index];
    sample.rootKey = static_cast<std::uint8_t>(r.note);
    temporaryFile capture;
    if (!capture.isOpen()) {
        dump.observer.message("Cannot create a temporary file for the recording.");
        return dumpResult::failed;
    }
    captureSink sink(capture.stream());
    const noteOutcome outcome = dump.record(index, sink);
    if (outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    if (outcome == noteOutcome::sinkFailed)
        return dump.cannot("write", capture.path(), sink.failureText());
    copyTerminated(sample.name, sampleName(r));
    if (!readCapture(capture.stream(), sample)) {
        dump.observer.message("Cannot read back the recording of " + dump.inProgress() +
                              " from \"" + capture.path() + "\".");
        return dumpResult::failed;
    }
    if (dump.settings.findLoops)
        loop(r, sample);
    condition(sample);
    return dumpResult::written;
}

void soundFontOutput::loop(const plannedRecording& r, h8v2_sample& sample) const {
    const long long held = std::min<long long>(sample.frames, dump.noteOffFrame());
    const std::optional<sustainLoop> found =
        loopFinder::find(sample.channelData[0].data(), sample.channelData[1].data(), sample.frames,
                         static_cast<std::int32_t>(held), notePeriod(r.note));
    recordingReport report;
    report.label = dump.inProgress();
    report.frames = sample.frames;
    if (found) {
        for (std::vector<float>& channel : sample.channelData)
            loopFinder::crossfade(channel.data(), *found);
        sample.loopStart = found->start;
        sample.loopEnd = found->end;
        report.looped = true;
        report.loopStart = found->start;
        report.loopEnd = found->end;
    }
    dump.observer.recorded(report);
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
