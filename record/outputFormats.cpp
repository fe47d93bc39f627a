/*
 * Answers what a dump writes and how it must record, from one constant table with a row of facts
 * per format. formatsOf joins the main format and the extra ones into a list without repeats, and
 * the questions about a whole dump put a column of the table to that list: anyFormat is content
 * with one format that has it, samplesFit needs them all. The two questions about programs look at
 * settings.format alone, so for one of several formats they need the settings withFormat makes for
 * it.
 */
#include "record/outputFormats.h"

#include "record/dumpSettings.h"

#include <algorithm>

namespace kelvanorix {

const std::vector<outputFormatFacts>& outputFormats() {
    // The nine flags of a row follow the order of the fields in outputFormatFacts; as all are
    // bool, a misplaced one still compiles. The table is built on the first call and never
    // changes, so references and pointers into it stay good.
    static const std::vector<outputFormatFacts> table = {
        {outputFormat::soundFont, "sf2", ".sf2 multisample", ".sf2", false, false, false, true,
         false, false, false, false, false},
        {outputFormat::wavSeries, "wav", ".wav series", "", true, false, true, false, true, false,
         false, false, false},
        {outputFormat::sfz, "sfz", ".sfz + .wav series", ".sfz", true, true, true, false, true,
         true, true, true, true},
        {outputFormat::decentSampler, "dspreset", "Decent Sampler (.dspreset + .wav series)",
         ".dspreset", true, true, true, false, true, true, true, true, false},
        // Bitwig Studio's and Studio One's: an archive of the WAV files and multisample.xml
        // (or a folder, multisampleFolder). Players take their release from their own preset.
        {outputFormat::multisample, "multisample", "Bitwig multisample (.multisample)",
         ".multisample", true, true, true, false, true, false, true, false, false},
        // An MPC or Force keygroup program beside its WAV files, which it names without a
        // folder; velocity layers, no round robins.
        {outputFormat::mpcKeygroup, "xpm", "MPC keygroup program (.xpm + .wav series)", ".xpm",
         true, false, true, false, false, false, true, false, false},
    };
    return table;
}

bool instrumentPerProgram(const dumpSettings& settings) {
    const outputFormatFacts& facts = factsOf(settings.format);
    // A keyswitchFirst below 0 means no key switches. With two programs and keyswitchFirst 24, sfz
    // gives false here and true in programsBehindSwitches, while multisample, which has no key
    // switches, still gives true here.
    return facts.switchesPrograms && settings.programs.size() > 1 &&
           (settings.keyswitchFirst < 0 || !facts.keySwitches);
}

bool programsBehindSwitches(const dumpSettings& settings) {
    const outputFormatFacts& facts = factsOf(settings.format);
    return facts.switchesPrograms && facts.keySwitches && settings.programs.size() > 1 &&
           settings.keyswitchFirst >= 0;
}

const outputFormatFacts& factsOf(outputFormat format) {
    for (const outputFormatFacts& facts : outputFormats())
        if (facts.format == format)
            return facts;
    // A value without a row gets the first one, sf2's, so there is a row to return for any
    // argument.
    return outputFormats().front();
}

const outputFormatFacts* formatNamed(std::string_view name) {
    for (const outputFormatFacts& facts : outputFormats())
        if (name == facts.name)
            return &facts;
    return nullptr;
}

std::vector<outputFormat> formatsNamed(std::string_view list) {
    std::vector<outputFormat> formats;
    // The bound is <= so that an empty list, or the nothing after a last comma, is looked up as a
    // name too and refuses the list. In "sfz,sf2" the names start at 0 and 4; then start is 8,
    // past the size 7.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const outputFormatFacts* const facts = formatNamed(list.substr(start, comma - start));
        if (!facts)
            return {};
        if (std::ranges::find(formats, facts->format) == formats.end())
            formats.push_back(facts->format);
        start = comma + 1;
    }
    return formats;
}

std::string formatNames() {
    std::string names;
    const auto& table = outputFormats();
    for (std::size_t i = 0; i < table.size(); ++i)
        names += std::string(i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + table[i].name;
    return names;
}

std::vector<outputFormat> formatsOf(const dumpSettings& settings) {
    std::vector<outputFormat> formats = {settings.format};
    for (const outputFormat format : settings.alsoFormats)
        if (std::ranges::find(formats, format) == formats.end())
            formats.push_back(format);
    return formats;
}

dumpSettings withFormat(const dumpSettings& settings, outputFormat format) {
    dumpSettings own = settings;
    own.format = format;
    // Left in place, the extra formats would still come out of formatsOf beside the new one.
    own.alsoFormats.clear();
    return own;
}

bool writes(const dumpSettings& settings, outputFormat format) {
    const std::vector<outputFormat> formats = formatsOf(settings);
    return std::ranges::find(formats, format) != formats.end();
}

std::string formatList(const dumpSettings& settings) {
    std::string list;
    // No space follows the comma: formatsNamed would take it as part of the next name and refuse
    // the list.
    for (const outputFormat format : formatsOf(settings))
        list += (list.empty() ? "" : ",") + std::string(factsOf(format).name);
    return list;
}

namespace {

// Whether any format of settings has what has says.
bool anyFormat(const dumpSettings& settings, bool outputFormatFacts::*has) {
    return std::ranges::any_of(formatsOf(settings),
                               [&](outputFormat format) { return factsOf(format).*has; });
}

} // namespace

int takesOf(const dumpSettings& settings) {
    // All formats share the recorded takes: with roundRobins 4, sf2 and sfz together give 4, sf2
    // alone 1.
    return anyFormat(settings, &outputFormatFacts::roundRobins) ? settings.roundRobins : 1;
}

bool writesReleaseSamples(const dumpSettings& settings) {
    return settings.releaseSamples && anyFormat(settings, &outputFormatFacts::releaseTriggers);
}

bool writesRecordingFiles(const dumpSettings& settings) {
    return anyFormat(settings, &outputFormatFacts::recordingFiles);
}

bool flushesAfterEachNote(const dumpSettings& settings) {
    return anyFormat(settings, &outputFormatFacts::flushEveryNote) || !settings.singleNote;
}

bool samplesFit(const dumpSettings& settings) {
    // Formats matter for float32 only: "sfz,sf2" fails with it, for sf2's sake, and passes with
    // pcm24.
    return settings.samples != sampleFormat::float32 ||
           std::ranges::all_of(formatsOf(settings),
                               [](outputFormat format) { return factsOf(format).floatSamples; });
}

} // namespace kelvanorix
