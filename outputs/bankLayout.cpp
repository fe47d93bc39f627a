#include "outputs/bankLayout.h"

#include "analysis/releaseTime.h"
#include "outputs/soundFontVelocity.h"
#include "platform/fixedText.h"
#include "platform/version.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"
#include "record/instrumentMap.h"
#include "soundfont/sf_data.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>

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

} // namespace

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

std::vector<sf_instrumentHeader*> addPrograms(sf_data& bank, const dumpPlan& plan) {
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
    return instruments;
}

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

} // namespace kelvanorix
