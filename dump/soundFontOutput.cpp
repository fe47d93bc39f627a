#include "dump/soundFontOutput.h"

#include "dump/fadeOut.h"
#include "dump/frameSink.h"
#include "kernel/sampleRoutines.h"
#include "platform/byteOrder.h"
#include "platform/fixedText.h"
#include "platform/stagedFile.h"
#include "platform/temporaryFile.h"
#include "soundfont/sf_data.h"

#include <cstring>
#include <memory>

namespace kelvanorix {

namespace {

// The address named in every bank's comment.
constexpr const char* productAddress = "https://kelvanorix.example.org/";
constexpr int fadeFrames = 128;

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

// Zones A (left channel, panned left) and B (right channel, panned right) of one note.
void addNoteZones(sf_instrumentHeader& instrument, int sampleIndex, bool keyRange, std::uint8_t lo,
                  std::uint8_t hi) {
    for (int side = 0; side < 2; ++side) {
        const sf_gen pan = sf_gen::value(sfgPan, side ? 500 : -500);
        const sf_gen sample =
            sf_gen::value(sfgSampleID, static_cast<std::int16_t>(2 * sampleIndex + side));
        if (keyRange)
            addZone(instrument.zones, side, {sf_gen::range(sfgKeyRange, lo, hi), pan, sample});
        else
            addZone(instrument.zones, side, {pan, sample});
    }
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
    // Reserved before the first note, so a folder that takes no files, or a name that may not
    // be replaced, is found before any work is done.
    stagedFile file(settings.outDirectory, settings.outBaseName + ".sf2");
    if (!file.isReady())
        return dump.cannot("create", file.finalPath(), file.error());
    sf_data bank;
    describeBank(bank);
    auto instrumentRecord = std::make_unique<sf_instrumentHeader>();
    copyPadded(instrumentRecord->name, settings.outBaseName);
    sf_instrumentHeader& instrument = *bank.instruments.add(std::move(instrumentRecord), 0)->item;
    auto preset = std::make_unique<sf_presetHeader>();
    copyPadded(preset->name, settings.outBaseName);
    preset->preset = 0;
    preset->bank = 0;
    addZone(preset->zones, 0, {sf_gen::value(sfgInstrument, 0)});
    bank.presets.add(std::move(preset), 0);

    const int first = settings.startNote();
    const int last = settings.singleNote ? first : settings.endNote();
    const int count = last - first + 1;
    for (int note = first, sampleIndex = 0; note <= last; ++note, ++sampleIndex) {
        auto sample = std::make_unique<h8v2_sample>();
        const dumpResult recorded = recordNote(note, {sampleIndex, count, note, 0, 0}, *sample);
        if (recorded != dumpResult::written)
            return recorded;
        bank.samples.add(std::move(sample), sampleIndex);
        // The first note reaches down to key 0 and the last up to 127, so the zones cover the
        // keyboard once, also when both are the same note.
        const auto lo = static_cast<std::uint8_t>(note == first ? 0 : note);
        const auto hi = static_cast<std::uint8_t>(note == last ? 127 : note);
        addNoteZones(instrument, sampleIndex, !settings.singleNote, lo, hi);
        dump.flush();
    }
    dump.observer.progress({count, count, last, 0, 0});
    if (!bank.write(file.stagingPath()))
        return dump.cannot("write", file.finalPath(), bank.writer.failureText());
    if (!file.commit())
        return dump.cannot("write", file.finalPath(), file.error());
    dump.observer.fileWritten(file.finalPath());
    return dumpResult::written;
}

dumpResult soundFontOutput::recordNote(int note, const dumpProgress& place, h8v2_sample& sample) {
    sample.rootKey = static_cast<std::uint8_t>(note);
    temporaryFile capture;
    if (!capture.isOpen()) {
        dump.observer.message("Cannot create a temporary file for the recording.");
        return dumpResult::failed;
    }
    captureSink sink(capture.stream());
    const noteOutcome outcome = dump.record(note, sink, place);
    if (outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    if (outcome == noteOutcome::sinkFailed)
        return dump.cannot("write", capture.path(), sink.failureText());
    copyTerminated(sample.name, noteNames[static_cast<std::size_t>(note)].data());
    if (!readCapture(capture.stream(), sample)) {
        dump.observer.message("Cannot read back the recording of " + std::string(sample.name) +
                              " from \"" + capture.path() + "\".");
        return dumpResult::failed;
    }
    condition(sample);
    return dumpResult::written;
}

} // namespace kelvanorix
