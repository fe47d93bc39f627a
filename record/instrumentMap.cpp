#include "record/instrumentMap.h"

#include "analysis/releaseTime.h"

namespace kelvanorix {

instrumentMap::instrumentMap(const dumpSettings& settings, const dumpPlan& plan)
    : settings(settings), plan(plan) {}

const mappedRecording& instrumentMap::add(std::size_t index, long long frames,
                                          long long noteOffFrame,
                                          const std::optional<sustainLoop>& loop) {
    const plannedRecording& r = plan.recordings[index];
    mappedRecording m;
    m.recording = index;
    m.programIndex = r.programIndex;
    m.keyRange = !settings.singleNote;
    m.keys = r.keys;
    m.velocityRange = plan.layers.size() > 1;
    m.velocities = r.velocities;
    m.rootKey = r.note;
    m.loop = loop;
    m.releaseSeconds = releaseSeconds(frames, noteOffFrame, settings.sampleRate);
    m.tracksVelocity = settings.tracksVelocity();
    mapped.push_back(m);
    return mapped.back();
}

std::vector<std::size_t> instrumentMap::coverSkippedKeys() {
    std::vector<std::size_t> changed;
    if (!mapped.empty() && !mapped.front().keyRange)
        return changed; // a single note answers for every key already
    std::vector<bool> made(plan.recordings.size(), false);
    for (const mappedRecording& m : mapped)
        made[m.recording] = true;
    const std::vector<valueRange> keys = plan.keysCovered(made);
    for (std::size_t i = 0; i < mapped.size(); ++i)
        if (keys[mapped[i].recording] != mapped[i].keys) {
            mapped[i].keys = keys[mapped[i].recording];
            changed.push_back(i);
        }
    return changed;
}

} // namespace kelvanorix
