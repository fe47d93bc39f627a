#include "record/outputFormats.h"

#include "record/dumpSettings.h"

namespace kelvanorix {

const std::vector<outputFormatFacts>& outputFormats() {
    static const std::vector<outputFormatFacts> table = {
        {outputFormat::soundFont, "sf2", ".sf2 multisample", ".sf2", false, false, false, true,
         false, false, false},
        {outputFormat::wavSeries, "wav", ".wav series", "", true, false, true, false, true, false,
         false},
        {outputFormat::sfz, "sfz", ".sfz + .wav series", ".sfz", true, true, true, false, true,
         true, true},
        {outputFormat::decentSampler, "dspreset", "Decent Sampler (.dspreset + .wav series)",
         ".dspreset", true, true, true, false, true, true, true},
    };
    return table;
}

bool instrumentPerProgram(const dumpSettings& settings) {
    return factsOf(settings.format).switchesPrograms && settings.programs.size() > 1 &&
           settings.keyswitchFirst < 0;
}

bool programsBehindSwitches(const dumpSettings& settings) {
    return factsOf(settings.format).switchesPrograms && settings.programs.size() > 1 &&
           settings.keyswitchFirst >= 0;
}

const outputFormatFacts& factsOf(outputFormat format) {
    for (const outputFormatFacts& facts : outputFormats())
        if (facts.format == format)
            return facts;
    return outputFormats().front();
}

const outputFormatFacts* formatNamed(std::string_view name) {
    for (const outputFormatFacts& facts : outputFormats())
        if (name == facts.name)
            return &facts;
    return nullptr;
}

std::string formatNames() {
    std::string names;
    const auto& table = outputFormats();
    for (std::size_t i = 0; i < table.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + table[i].name;
    return names;
}

int takesOf(const dumpSettings& settings) {
    return factsOf(settings.format).roundRobins ? settings.roundRobins : 1;
}

bool writesReleaseSamples(const dumpSettings& settings) {
    return settings.releaseSamples && factsOf(settings.format).releaseTriggers;
}

bool flushesAfterEachNote(const dumpSettings& settings) {
    return factsOf(settings.format).flushEveryNote || !settings.singleNote;
}

bool samplesFit(const dumpSettings& settings) {
    return settings.samples != sampleFormat::float32 || factsOf(settings.format).floatSamples;
}

} // namespace kelvanorix
