#include "formatcheck/structureCheck.h"

#include "formatcheck/instrumentReaders.h"
#include "record/noteNames.h"
#include "record/outputFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

namespace kelvanorix {

namespace fs = std::filesystem;

namespace {

// What each format's values may differ by and still say the same: the WAV chunks hold whole
// cents and decibels, the text formats a few significant digits.
struct tolerance {
    double gainDb = 0.01;
    double cents = 0.5;
};

tolerance toleranceOf(outputFormat format) {
    return format == outputFormat::wavSeries ? tolerance{0.5, 1.0} : tolerance{};
}

// "the SFZ's", as the problems name the reference.
std::string referenceName(outputFormat format) {
    switch (format) {
    case outputFormat::sfz:
        return "the SFZ's";
    case outputFormat::decentSampler:
        return "the Decent Sampler preset's";
    case outputFormat::multisample:
        return "the multisample's";
    case outputFormat::mpcKeygroup:
        return "the MPC program's";
    case outputFormat::soundFont:
        return "the bank's";
    default:
        return "the WAV file's";
    }
}

std::string noteText(int key) {
    return std::string(noteNames[static_cast<std::size_t>(std::clamp(key, 0, 127))].data()) + " (" +
           std::to_string(key) + ")";
}

std::string fixed(double value, int decimals) {
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0; // no "-0.00"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

bool releasesAgree(double a, double b) {
    return std::fabs(a - b) <= 0.001 + 0.002 * std::max(a, b);
}

// The differences of zone z against the reference's r, each as a problem's text.
std::vector<std::string> differences(const instrumentZone& z, const instrumentZone& r,
                                     const std::string& ref, const tolerance& tol) {
    std::vector<std::string> found;
    if (z.keys != r.keys)
        found.push_back("its keys are " + std::to_string(z.keys.lo) + " to " +
                        std::to_string(z.keys.hi) + ", " + ref + " " + std::to_string(r.keys.lo) +
                        " to " + std::to_string(r.keys.hi));
    if (z.velocities != r.velocities)
        found.push_back("its velocities are " + std::to_string(z.velocities.lo) + " to " +
                        std::to_string(z.velocities.hi) + ", " + ref + " " +
                        std::to_string(r.velocities.lo) + " to " + std::to_string(r.velocities.hi));
    if (z.rootKey != r.rootKey)
        found.push_back("its root is " + noteText(z.rootKey) + ", " + ref + " " +
                        noteText(r.rootKey));
    if (z.loop && !r.loop)
        found.push_back("it loops from frame " + std::to_string(z.loop->start) + " to " +
                        std::to_string(z.loop->end) + ", " + ref + " does not loop");
    else if (!z.loop && r.loop)
        found.push_back("it does not loop, " + ref + " loops from frame " +
                        std::to_string(r.loop->start) + " to " + std::to_string(r.loop->end));
    else if (z.loop && r.loop) {
        if (z.loop->start != r.loop->start)
            found.push_back("its loop starts at frame " + std::to_string(z.loop->start) + ", " +
                            ref + " at " + std::to_string(r.loop->start));
        if (z.loop->end != r.loop->end)
            found.push_back("its loop ends before frame " + std::to_string(z.loop->end) + ", " +
                            ref + " before " + std::to_string(r.loop->end));
    }
    if (z.release60 && r.release60 && !releasesAgree(*z.release60, *r.release60))
        found.push_back("its release falls 60 dB in " + fixed(*z.release60, 3) + " s, " + ref +
                        " in " + fixed(*r.release60, 3) + " s");
    if (z.gainDb && r.gainDb && std::fabs(*z.gainDb - *r.gainDb) > tol.gainDb)
        found.push_back("its gain is " + fixed(*z.gainDb, 2) + " dB, " + ref + " " +
                        fixed(*r.gainDb, 2) + " dB");
    if (z.tuneCents && r.tuneCents && std::fabs(*z.tuneCents - *r.tuneCents) > tol.cents)
        found.push_back("it is tuned " + fixed(*z.tuneCents, 1) + " cents, " + ref + " " +
                        fixed(*r.tuneCents, 1) + " cents");
    if (z.seqPosition && r.seqPosition && *z.seqPosition != *r.seqPosition)
        found.push_back("it plays as take " + std::to_string(*z.seqPosition) + ", " + ref +
                        " as take " + std::to_string(*r.seqPosition));
    return found;
}

// The zones of one format, from each of its files.
struct formatZones {
    outputFormat format = outputFormat::sfz;
    std::vector<std::string> files;
    std::optional<valueRange> switches; // the keys that switch programs, where some do
    // Each zone with the file it came from, by its sample and whether the key-up starts it.
    std::map<std::pair<std::string, bool>, std::pair<instrumentZone, std::string>> zones;
};

const outputFormatFacts* formatOfFile(const fs::path& path) {
    const std::string extension = path.extension().string();
    for (const outputFormatFacts& facts : outputFormats())
        if (*facts.extension && extension == facts.extension)
            return &facts;
    return nullptr;
}

// The keys expected of a zone whose keys in the reference stop short of the keys that switch
// programs there: those it has besides, where they lie within the switch keys.
valueRange withSwitchKeys(valueRange expected, valueRange found, valueRange switches) {
    if (found.lo < expected.lo && expected.lo == switches.hi + 1)
        expected.lo = found.lo;
    if (found.hi > expected.hi && expected.hi == switches.lo - 1)
        expected.hi = found.hi;
    return expected;
}

// The file of format a problem of a zone in the reference's file names: the one of the same
// base name, else the only one, else all.
std::string fileFor(const formatZones& format, const std::string& referenceFile) {
    const fs::path wanted =
        fs::path(referenceFile).replace_extension(factsOf(format.format).extension);
    for (const std::string& file : format.files)
        if (fs::path(file) == wanted)
            return file;
    std::string all;
    for (const std::string& file : format.files)
        all += (all.empty() ? "" : ", ") + file;
    return all;
}

// Whether format holds a zone like z at all.
bool holds(outputFormat format, const instrumentZone& z) {
    const outputFormatFacts& facts = factsOf(format);
    if (z.releaseTrigger && (!facts.releaseTriggers || format == outputFormat::wavSeries))
        return false;
    // Without round robins a format plays the first take of each note only.
    return facts.roundRobins || z.seqPosition.value_or(1) == 1;
}

// The reference's zones as format can hold them: where the format has no release triggers,
// a zone followed by a release sample has no release to compare (it only crossfades into the
// sample).
std::map<std::pair<std::string, bool>, instrumentZone> expected(const formatZones& reference,
                                                                outputFormat format) {
    std::map<std::pair<std::string, bool>, instrumentZone> zones;
    bool releaseSamples = false;
    for (const auto& [key, zone] : reference.zones)
        releaseSamples = releaseSamples || zone.first.releaseTrigger;
    for (const auto& [key, zone] : reference.zones) {
        if (!holds(format, zone.first))
            continue;
        instrumentZone z = zone.first;
        if (releaseSamples && !factsOf(format).releaseTriggers)
            z.release60.reset();
        zones.emplace(key, z);
    }
    return zones;
}

void compare(const formatZones& format, const formatZones& reference,
             std::vector<structureProblem>& problems) {
    const std::string formatName = factsOf(format.format).name;
    const std::string ref = referenceName(reference.format);
    const tolerance tol = toleranceOf(format.format);
    for (const auto& [key, r] : expected(reference, format.format)) {
        const std::string referenceFile = reference.zones.at(key).second;
        const auto found = format.zones.find(key);
        if (found == format.zones.end()) {
            problems.push_back({formatName, fileFor(format, referenceFile), zoneName(r),
                                "it has no zone of " + r.sample + ", which " +
                                    ref.substr(0, ref.size() - 2) + " has"});
            continue;
        }
        instrumentZone want = r;
        // An MPC keygroup has one release for its layers: the longest of theirs.
        if (format.format == outputFormat::mpcKeygroup && want.release60)
            for (const auto& [mateKey, mate] : format.zones)
                if (mate.second == found->second.second &&
                    mate.first.keys == found->second.first.keys)
                    if (const auto theirs = reference.zones.find(mateKey);
                        theirs != reference.zones.end() && theirs->second.first.release60)
                        want.release60 = std::max(*want.release60, *theirs->second.first.release60);
        // Keys that switch programs in the reference play notes in a format without switches.
        if (!factsOf(format.format).keySwitches && reference.switches)
            want.keys = withSwitchKeys(want.keys, found->second.first.keys, *reference.switches);
        for (std::string& problem : differences(found->second.first, want, ref, tol))
            problems.push_back({formatName, found->second.second, zoneName(r), problem});
    }
    for (const auto& [key, z] : format.zones)
        if (!reference.zones.contains(key))
            problems.push_back({formatName, z.second, zoneName(z.first),
                                "it plays " + z.first.sample + ", which " +
                                    ref.substr(0, ref.size() - 2) + " does not"});
}

constexpr std::size_t bankNameCharacters = 20;

void keepToReference(formatZones& bank, const formatZones& reference) {
    decltype(bank.zones) zones;
    // Named, not bound: a lambda below takes the key, which clang 14 cannot capture as a
    // structured binding.
    for (auto& entry : bank.zones) {
        const auto& key = entry.first;
        auto& zone = entry.second;
        auto found = reference.zones.find(key);
        const std::string& name = key.first;
        if (found == reference.zones.end() && name.size() > bankNameCharacters &&
            name[bankNameCharacters] == '_')
            found = std::ranges::find_if(reference.zones, [&](const auto& r) {
                return r.first.second == key.second &&
                       r.first.first.starts_with(name.substr(0, bankNameCharacters)) &&
                       r.first.first.ends_with(name.substr(bankNameCharacters));
            });
        if (found != reference.zones.end())
            zone.first.sample = found->first.first;
        zones.emplace(found != reference.zones.end() ? found->first : key, std::move(zone));
    }
    bank.zones = std::move(zones);
}

} // namespace

instrumentZones zonesOfFile(outputFormat format, const std::string& path) {
    std::string problem;
    if (format == outputFormat::multisample) {
        const std::string xml = multisampleXml(path, problem);
        return problem.empty() ? multisampleZones(xml) : instrumentZones{{}, problem, std::nullopt};
    }
    if (format == outputFormat::soundFont)
        return sf2Zones(path);
    const std::string text = fileBytes(path, problem);
    if (!problem.empty())
        return {{}, problem, std::nullopt};
    switch (format) {
    case outputFormat::decentSampler:
        return dspresetZones(text);
    case outputFormat::mpcKeygroup:
        return xpmZones(text);
    default:
        return sfzZones(text);
    }
}

std::vector<std::string> instrumentFilesIn(const std::string& folder, const std::string& baseName) {
    std::vector<std::string> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const fs::path& path = entry.path();
        if (formatOfFile(path) && (baseName.empty() || path.stem().string() == baseName))
            files.push_back(path.string());
    }
    std::ranges::sort(files);
    return files;
}

std::vector<structureProblem>
checkInstrumentFiles(const std::vector<std::string>& instrumentFiles) {
    std::vector<structureProblem> problems;
    std::map<outputFormat, formatZones> formats;
    std::vector<std::string> folders; // where WAV series lie: beside the instrument files
    for (const std::string& file : instrumentFiles) {
        const outputFormatFacts* facts = formatOfFile(file);
        if (!facts)
            continue;
        formatZones& into = formats[facts->format];
        into.format = facts->format;
        into.files.push_back(file);
        const std::string folder = fs::path(file).parent_path().string();
        if (std::ranges::find(folders, folder) == folders.end())
            folders.push_back(folder);
        const instrumentZones read = zonesOfFile(facts->format, file);
        if (read.switches)
            into.switches = read.switches;
        if (!read.problem.empty())
            problems.push_back({facts->name, file, "", "it cannot be read: " + read.problem});
        for (const instrumentZone& z : read.zones)
            into.zones.emplace(std::pair{z.sample, z.releaseTrigger}, std::pair{z, file});
    }
    // The reference: the SFZ, else the first format of the table there is, the bank last (it
    // holds the fewest fields).
    const formatZones* reference = nullptr;
    if (formats.contains(outputFormat::sfz))
        reference = &formats.at(outputFormat::sfz);
    for (const outputFormatFacts& facts : outputFormats())
        if (!reference && facts.format != outputFormat::soundFont && formats.contains(facts.format))
            reference = &formats.at(facts.format);
    if (!reference && formats.contains(outputFormat::soundFont))
        reference = &formats.at(outputFormat::soundFont);
    if (!reference)
        return problems;
    // A bank's instrument names are cut at 20 characters: its zones are the reference's that
    // start so and end in the same recording's tag.
    if (formats.contains(outputFormat::soundFont) && reference->format != outputFormat::soundFont)
        keepToReference(formats.at(outputFormat::soundFont), *reference);
    // Each WAV file a zone of the reference plays, where the instrument files lie (a WAV series,
    // an MPC program's) and where the reference names it (an SFZ's folder).
    for (const auto& [key, zone] : reference->zones) {
        if (!holds(outputFormat::wavSeries, zone.first))
            continue;
        std::vector<fs::path> paths;
        for (const std::string& folder : folders)
            paths.push_back(fs::path(folder) / zone.first.sample);
        if (!zone.first.samplePath.empty())
            paths.push_back(fs::path(zone.second).parent_path() / zone.first.samplePath);
        std::vector<fs::path> seen;
        for (const fs::path& path : paths) {
            std::error_code error;
            const fs::path same = fs::weakly_canonical(path, error);
            if (!fs::is_regular_file(path, error) || std::ranges::find(seen, same) != seen.end())
                continue;
            seen.push_back(same);
            const instrumentZones read = wavZones(path.string(), zone.first.sample);
            if (!read.problem.empty())
                problems.push_back({"wav", path.string(), zoneName(zone.first),
                                    "it cannot be read: " + read.problem});
            for (const instrumentZone& z : read.zones) {
                instrumentZone want = zone.first;
                if (reference->switches)
                    want.keys = withSwitchKeys(want.keys, z.keys, *reference->switches);
                for (std::string& problem : differences(z, want, referenceName(reference->format),
                                                        toleranceOf(outputFormat::wavSeries)))
                    problems.push_back({"wav", path.string(), zoneName(zone.first), problem});
            }
        }
    }
    for (const auto& [format, zones] : formats)
        if (&zones != reference)
            compare(zones, *reference, problems);
    return problems;
}

} // namespace kelvanorix
