#include "record/releaseNeighbours.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace kelvanorix {

namespace {

bool farFrom(double release, double neighbour) {
    return release > farReleaseRatio * neighbour || release * farReleaseRatio < neighbour;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

std::string describeFar(const std::string& label, double release,
                        const std::vector<double>& neighbours) {
    const std::string low = secondsText(neighbours[0]);
    const std::string high = secondsText(neighbours[1]);
    return label + " (" + secondsText(release) + " s where its neighbours have " +
           (low == high ? low : low + " and " + high) + " s)";
}

// The recordings whose figure (seconds: a release, a loop's length; 0: none) is far from both
// its neighbours' in its program and layer, named as the user reads them.
std::vector<std::string> farFromNeighbours(const dumpPlan& plan,
                                           const std::vector<double>& releases) {
    // The first takes with a figure, of each program and layer, in the plan's order: rising.
    std::map<std::pair<int, int>, std::vector<std::size_t>> rows;
    for (std::size_t i = 0; i < plan.recordings.size() && i < releases.size(); ++i) {
        const plannedRecording& r = plan.recordings[i];
        if (r.take == 0 && releases[i] > 0.0)
            rows[{r.programIndex, r.layer}].push_back(i);
    }
    std::vector<std::pair<std::size_t, std::string>> far; // by recording, for the plan's order
    for (const auto& [row, members] : rows) {
        if (members.size() < 3)
            continue;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const double release = releases[members[k]];
            // The notes on either side; at the ends of the row, the two beside it. The lower first.
            const std::size_t first = std::min(k == 0 ? 1 : k - 1, members.size() - 3);
            const std::size_t second = first + 1 == k ? k + 1 : first + 1;
            const std::vector<double> neighbours = {
                std::min(releases[members[first]], releases[members[second]]),
                std::max(releases[members[first]], releases[members[second]])};
            if (farFrom(release, neighbours[0]) && farFrom(release, neighbours[1]))
                far.emplace_back(members[k], describeFar(plan.describe(plan.recordings[members[k]]),
                                                         release, neighbours));
        }
    }
    std::sort(far.begin(), far.end());
    std::vector<std::string> named;
    for (auto& [index, text] : far)
        named.push_back(std::move(text));
    return named;
}

} // namespace

std::vector<std::string> farReleases(const dumpPlan& plan, const std::vector<double>& releases) {
    return farFromNeighbours(plan, releases);
}

std::vector<std::string> farLoops(const dumpPlan& plan, const std::vector<double>& loopSeconds) {
    return farFromNeighbours(plan, loopSeconds);
}

} // namespace kelvanorix
