#include "record/instrumentMap.h"

#include "analysis/releaseTime.h"
#include "record/releaseProbe.h"
#include "record/velocityProbe.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

namespace kelvanorix {

instrumentMap::instrumentMap(const dumpSettings& settings, const dumpPlan& plan)
    : settings(settings), plan(plan) {}

const mappedRecording& instrumentMap::add(std::size_t index, const renderedNote& note,
                                          const std::optional<sustainLoop>& loop) {
    const plannedRecording& r = plan.recordings[index];
    mappedRecording m;
    m.recording = index;
    m.programIndex = r.programIndex;
    m.keyRange = !settings.singleNote || programsBehindSwitches(settings);
    m.keys = playable(r.keys);
    m.velocityRange = plan.layers.size() > 1;
    m.velocities = r.velocities;
    m.rootKey = r.note;
    m.velocity = r.velocity;
    m.loop = loop;
    m.frames = note.frames;
    // A sound that had died away or was falling by its key-up is released as the plugin
    // releases it when let go early.
    m.releaseSeconds = zoneReleaseSeconds(note, loop.has_value(), settings.sampleRate);
    m.tracksVelocity = settings.tracksVelocity();
    // A note that died before its key-up has a release all the same where it was probed.
    m.releaseSample = writesReleaseSamples(settings) &&
                      (note.noteOffFrame < note.frames || note.probedReleaseFrames > 0);
    m.releaseDecay = m.releaseSample ? note.heldDecay : 0.0;
    if (note.velocityLevels.size() == plan.probedVelocities.size() && !note.velocityLevels.empty())
        probedLevels[{r.programIndex, r.note}] = note.velocityLevels;
    mapped.push_back(m);
    return mapped.back();
}

valueRange instrumentMap::playable(valueRange keys) const {
    if (!programsBehindSwitches(settings))
        return keys;
    // The switches lie wholly below or above the recorded notes (switchesFit).
    const int first = settings.keyswitchFirst;
    // With three programs from key 24 the switches are 24 to 26; if the start note is 36, keys
    // begin at 27 or higher. With switches from 96, above the notes, they end at 95 or lower.
    const int last = first + static_cast<int>(settings.programs.size()) - 1;
    if (last < settings.startNote())
        keys.lo = std::max(keys.lo, last + 1);
    else
        keys.hi = std::min(keys.hi, first - 1);
    return keys;
}

double mappedRecording::releaseFor(double releaseDecibels) const {
    if (releaseSample)
        return releaseSampleCrossfade;
    return releaseSeconds > 0.0 ? envelopeRelease(releaseSeconds, releaseDecibels) : 0.0;
}

std::vector<std::size_t> instrumentMap::coverSkippedKeys() {
    std::vector<std::size_t> changed;
    // keyRange follows from the settings alone, so the first entry speaks for all of them.
    if (!mapped.empty() && !mapped.front().keyRange)
        return changed; // a single note answers for every key already
    std::vector<bool> made(plan.recordings.size(), false);
    for (const mappedRecording& m : mapped)
        made[m.recording] = true;
    const std::vector<valueRange> keys = plan.keysCovered(made);
    // i is a place in mapped, while keys is indexed by the plan's recordings; the two differ once
    // a recording has failed. The comparison is made after playable has cut the switches off, as
    // add did, or keys beside them would count as changed each time.
    for (std::size_t i = 0; i < mapped.size(); ++i)
        if (playable(keys[mapped[i].recording]) != mapped[i].keys) {
            mapped[i].keys = playable(keys[mapped[i].recording]);
            changed.push_back(i);
        }
    return changed;
}

namespace {

// The recordings a player alternates between: those of one note and layer of a program.
using takeGroup = std::tuple<int, int, int>; // program, note, layer

takeGroup groupOf(const plannedRecording& r) {
    return {r.programIndex, r.note, r.layer};
}

} // namespace

std::vector<std::size_t> instrumentMap::dropRepeatedTakes(
    const std::function<bool(std::size_t kept, std::size_t later)>& alike) {
    std::map<takeGroup, std::vector<std::size_t>> kept; // of each group, in the order made
    std::vector<std::size_t> dropped;
    std::erase_if(mapped, [&](const mappedRecording& m) {
        // A take is compared only with takes that stayed. If take 2 is like 1, and 3 is like 2 but
        // not like 1, then 2 goes and 3 stays. The first of a group has nothing to be compared
        // with and stays.
        std::vector<std::size_t>& mine = kept[groupOf(plan.recordings[m.recording])];
        const bool drops = std::any_of(mine.begin(), mine.end(),
                                       [&](std::size_t k) { return alike(k, m.recording); });
        if (drops)
            dropped.push_back(m.recording);
        else
            mine.push_back(m.recording);
        return drops;
    });
    return dropped;
}

void instrumentMap::followVelocity() {
    const std::vector<int>& velocities = plan.probedVelocities;
    for (mappedRecording& m : mapped) {
        // The probed note nearest to the recording's, of its program.
        const std::vector<float>* levels = nullptr;
        // Larger than the distance between any two keys from 0 to 127, so the first probed note of
        // the program is accepted. On a tie the lower note wins, as the map is sorted by note: for
        // root key 54, a probe at 48 is chosen over one at 60.
        int distance = 128;
        for (const auto& [where, measured] : probedLevels)
            if (where.first == m.programIndex && std::abs(where.second - m.rootKey) < distance) {
                distance = std::abs(where.second - m.rootKey);
                levels = &measured;
            }
        // Cleared first, so a repeated call does not double the points and each early continue
        // below leaves the curve empty, which means not measured.
        m.velocityCurve.clear();
        if (!levels)
            continue;
        const auto own = std::find(velocities.begin(), velocities.end(), m.velocity);
        // Without a level at the recording's own velocity there is no zero point to measure the
        // others against.
        if (own == velocities.end())
            continue;
        const float reference = (*levels)[static_cast<std::size_t>(own - velocities.begin())];
        if (reference <= silentLevel)
            continue; // a silent recording has no level to follow
        // Velocities outside the recording's range belong to other layers, and silent levels would
        // give meaningless differences. If the recording was made at 100 and measured -12 dB
        // there, a level of -20 dB at 64 becomes the point 64, -8 dB; its own velocity gives 0 dB.
        for (std::size_t i = 0; i < velocities.size(); ++i)
            if (velocities[i] >= m.velocities.lo && velocities[i] <= m.velocities.hi &&
                (*levels)[i] > silentLevel)
                m.velocityCurve.push_back({velocities[i], (*levels)[i] - reference});
    }
}

void instrumentMap::numberTakes() {
    std::map<takeGroup, int> counts;
    // The group's total is known only after every entry has been counted, so the lengths need a
    // second pass: three kept takes get positions 1, 2 and 3, then length 3 each.
    for (mappedRecording& m : mapped)
        m.seqPosition = ++counts[groupOf(plan.recordings[m.recording])];
    for (mappedRecording& m : mapped)
        m.seqLength = counts[groupOf(plan.recordings[m.recording])];
}

} // namespace kelvanorix
