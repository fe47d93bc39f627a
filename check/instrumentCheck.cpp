/*
 * Runs a whole check: picks the formats that can be played, records the plugin once, then plays
 * each format's file and compares it with those same takes. checkInstruments sets the order: a
 * plan of keys from recordedRoots, the reference takes, then per format a player, the loops from
 * loopsOf and checkFormat, and last the tally, compareStructure and the JSON report. result
 * gathers the findings along the way, and its stopped flag tells a stop from a format that failed.
 * A format that fails is listed as skipped and the others go on.
 */
#include "check/instrumentCheck.h"

#include "check/checkEngine.h"
#include "check/checkReport.h"
#include "check/dumpedReference.h"
#include "check/sfzPlayer.h"
#include "check/soundFontPlayer.h"
#include "formatcheck/structureCheck.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "record/dumpObserver.h"
#include "record/outputFormats.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace kelvanorix {

// The end note is in the list even when the step passes over it: 36 to 50 by 5 gives 36, 41, 46
// and then 50. A single note makes the end the start, so the list has one entry. A step below 1
// counts as 1, or the loop would not advance.
std::vector<int> recordedRoots(const dumpSettings& settings) {
    std::vector<int> roots;
    const int end = settings.singleNote ? settings.startNote() : settings.endNote();
    for (int note = settings.startNote(); note <= end; note += std::max(1, settings.noteStep))
        roots.push_back(note);
    if (roots.empty() || roots.back() != end)
        roots.push_back(end);
    return roots;
}

// Every instrument file of the dump against the others, zone by zone: what the formats without
// a player here are checked by, and what tells a format that holds another instrument.
void compareStructure(const dumpSettings& settings, checkResult& result) {
    const std::vector<std::string> present = instrumentFilesIn(
        settings.outDirectory.empty() ? "." : settings.outDirectory, settings.outBaseName);
    result.structureFiles = static_cast<int>(present.size());
    if (present.size() < 2)
        return;
    for (const structureProblem& p : checkInstrumentFiles(present))
        result.structure.push_back({p.format,
                                    std::filesystem::path(p.file)
                                        .lexically_relative(settings.outDirectory)
                                        .generic_string(),
                                    p.zone, p.problem});
}

// Of each key of plan, the loop of the zone its hold plays (at the loudest velocity, its first
// take, not a release sample); none where that zone does not loop.
std::vector<std::optional<heldLoop>> loopsOf(const checkPlan& plan,
                                             const std::vector<instrumentZone>& zones) {
    // One entry goes in for each key, empty or not, so that loops[i] belongs to plan.keys[i].
    std::vector<std::optional<heldLoop>> loops;
    const int velocity = plan.velocities.empty() ? 127 : plan.velocities.back();
    for (const int key : plan.keys) {
        // A zone without a sequence position counts as the first take. Both ends of the key and
        // velocity ranges are included, and the first zone that fits is taken.
        const auto plays = [&](const instrumentZone& z) {
            return !z.releaseTrigger && z.keys.lo <= key && key <= z.keys.hi &&
                   z.velocities.lo <= velocity && velocity <= z.velocities.hi &&
                   z.seqPosition.value_or(1) == 1;
        };
        const auto zone = std::find_if(zones.begin(), zones.end(), plays);
        // A loop whose end is not past its start has no length to wrap by and is treated as no
        // loop.
        if (zone != zones.end() && zone->loop && zone->loop->end > zone->loop->start)
            loops.push_back(heldLoop{zone->rootKey, zone->tuneCents.value_or(0.0),
                                     zone->loop->start, zone->loop->end});
        else
            loops.emplace_back();
    }
    return loops;
}

bool checkInstruments(machineHost& host, spareWorkers* spares, const dumpSettings& settings,
                      const checkedDump& made, dumpObserver& observer, checkResult& result,
                      std::string& error) {
    result.plugin = made.plugin;
    result.program = made.program;
    result.programName = made.programName;
    result.rate = settings.sampleRate;
    const std::vector<int> layers = settings.layers();
    // An empty layer list means 127. The hold is then stretched to two seconds past the dump's
    // key-down time if that is longer: against a hold of 8 s, 10000 ms gives 12 s, while 5000 ms
    // would give 7 and leaves it at 8.
    checkPlan plan =
        planFor(recordedRoots(settings), settings.sampleRate, layers.empty() ? 127 : layers.back());
    // Held longer than the recordings were, so that what a loop or its absence does shows.
    plan.holdSeconds =
        std::max(plan.holdSeconds, static_cast<double>(settings.keyDownMs) / 1000.0 + 2.0);
    std::vector<std::pair<outputFormat, std::string>> playable;
    for (const outputFormat format : formatsOf(settings)) {
        const outputFormatFacts& facts = factsOf(format);
        const std::string file = settings.outBaseName + facts.extension;
        const bool played = format == outputFormat::soundFont || format == outputFormat::sfz;
        if (format == outputFormat::wavSeries)
            result.skipped.push_back({facts.name, "WAV files are recordings, not an instrument"});
        else if (played && settings.programs.size() > 1)
            result.skipped.push_back(
                {facts.name, "a dump of several programs; the check plays a dump of one"});
        else if (played)
            playable.emplace_back(format, file);
        else
            result.skipped.push_back(
                {facts.name, "no player here; checked against the instrument map"});
    }
    // Tested before the plugin is recorded, so that a dump with nothing to play costs no
    // recording.
    if (playable.empty()) {
        error = "no instrument of the dump can be played here";
        return false;
    }
    const auto steps = static_cast<int>(plan.keys.size() + playable.size());
    dumpedReference plugin(host, spares, settings, observer, steps);
    const std::optional<std::vector<keyTakes>> takes = recordReference(plan, plugin, error);
    // Asked before takes is looked at, because a stop makes takesAt return none just as a failure
    // does.
    if (plugin.stopped()) {
        result.stopped = true;
        error = "stopped";
        return false;
    }
    if (!takes)
        return false;
    // Once a stop is seen it stays in result.stopped, and the observer is not asked again.
    const std::function<bool()> stopAsked = [&observer, &result] {
        result.stopped = result.stopped || observer.stopRequested();
        return result.stopped;
    };
    dumpProgress step;
    // Carries on from the keys: with 10 keys and 2 playable files the count is 12 and the files
    // get 10 and 11.
    step.index = static_cast<int>(plan.keys.size());
    step.count = steps;
    for (const auto& [format, file] : playable) {
        step.label = "playing " + file;
        observer.progress(step);
        ++step.index;
        const std::string path = joinPath(settings.outDirectory, file);
        std::string why;
        std::unique_ptr<notePlayer> player;
        if (format == outputFormat::sfz)
            player = sfzPlayer::open(path, made.sfizz.empty() ? sfzPlayer::onPath() : made.sfizz,
                                     settings.sampleRate, why);
        else
            player = soundFontPlayer::open(path, settings.sampleRate, why);
        // A file its reader cannot read has no loops to judge; the zones' comparison says why.
        const std::vector<std::optional<heldLoop>> loops =
            loopsOf(plan, zonesOfFile(format, path).zones);
        // Without a player checkFormat is not called, and why keeps the reason open gave.
        if (!player || !checkFormat(plan, *takes, *player, factsOf(format).name, result, why, loops,
                                    stopAsked)) {
            if (result.stopped) {
                error = "stopped";
                return false;
            }
            result.skipped.push_back({factsOf(format).name, why});
            continue;
        }
        result.played.push_back({factsOf(format).name, player->name(), file});
        if (result.instrument.empty())
            result.instrument = file;
    }
    summarize(result);
    compareStructure(settings, result);
    // By now result has its tally, the reasons for skipping and the structure findings, but no
    // report is written.
    if (result.played.empty()) {
        error = "no instrument of the dump could be played";
        return false;
    }
    const std::string report = settings.outBaseName + ".check.json";
    if (const std::string why = writeStaged(settings.outDirectory, report, checkReportJson(result));
        !why.empty()) {
        error = "Cannot write the file \"" + joinPath(settings.outDirectory, report) + "\": " + why;
        return false;
    }
    return true;
}

} // namespace kelvanorix
