/*
 * Cuts a job into units, one for each program or sound file of its readable plugins, gives each a
 * name and a fingerprint, and deals them out to shards. The facts must stand in the order of the
 * job's plugins, one for each. A fingerprint is made in two passes: first from the plugin and the
 * program or sound, then from that hash with the name and counts. Sharing out depends on nothing
 * but the units' order and recordings, so nodes holding the same list agree without talking to
 * each other.
 */
#include "catalogue/catalogueUnits.h"

#include "platform/contentHash.h"

#include "platform/paths.h"
#include "record/dumpSettings.h"
#include "record/programChoice.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <set>

namespace kelvanorix {

namespace {

// "0042": programs sort in their order, and no two of a plugin share a name.
std::string programBase(int program) {
    // Four digits is the least width, not a limit, and 16 bytes hold any 32-bit int with its sign
    // and end.
    char text[16];
    std::snprintf(text, sizeof text, "%04d", program);
    return text;
}

// A sound file's name without its ending, made safe for file names and instrument files, and
// told apart from an earlier one of the same name.
std::string soundBase(const std::string& path, std::set<std::string>& taken) {
    const std::string stem = safeBaseName(std::filesystem::path(path).stem().string(), 0);
    std::string base = stem;
    // The insert both tests and reserves the folded name. Each try starts from stem, so endings do
    // not pile up: a second "Pad" becomes "Pad (2)", and a third fails at (2) and takes "Pad (3)".
    for (int k = 2; !taken.insert(foldedName(base)).second; ++k)
        base = stem + " (" + std::to_string(k) + ")";
    return base;
}

// The whole text must be one decimal number that fits an int: "3x", " 3", "+3" and "" fail. A
// minus sign passes here, so the caller checks the range.
bool readNumber(std::string_view text, int& value) {
    const char* const end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// What a unit's files depend on of its plugin, with what tells its program or sound: the
// unit's name and count are added once it has them.
std::string fingerprintOf(const jobPlugin& plugin, const pluginFacts& facts,
                          const std::string& which) {
    contentHash hash;
    hash.add(plugin.plugin).add(facts.fileFingerprint).add(facts.shownFingerprint);
    for (const std::string& option : plugin.options)
        hash.add(option);
    return hash.add(which).hex();
}

// The sound file s of a plugin as its unit's fingerprint takes it: its path and its bytes.
std::string soundOf(const pluginFacts& facts, const std::vector<std::string>& sounds,
                    std::size_t s) {
    // A sound the facts hold no fingerprint for counts with an empty one, rather than being read
    // past the end of the list.
    return contentHash()
        .add(sounds[s])
        .add(s < facts.soundFingerprints.size() ? facts.soundFingerprints[s] : "")
        .hex();
}

} // namespace

std::string catalogueUnit::folder(const std::vector<jobPlugin>& plugins) const {
    // plugin is an index, so plugins must be the list of the job the unit was cut from.
    return plugins[plugin].name;
}

std::string catalogueUnit::mark(const std::vector<jobPlugin>& plugins, const char* ending) const {
    return joinPath(joinPath(joinPath(".kelvanorix", "units"), folder(plugins)), baseName + ending);
}

std::vector<catalogueUnit> catalogueUnits(const catalogueJob& job,
                                          const std::vector<pluginFacts>& facts) {
    std::vector<catalogueUnit> units;
    for (std::size_t p = 0; p < job.plugins.size(); ++p) {
        const pluginFacts& plugin = facts[p];
        // p still counts an unreadable plugin, so the units of later ones keep pointing at the
        // right entry of job.plugins.
        if (!plugin.readable)
            continue;
        const long long recordings = plugin.recordingsPerUnit;
        std::set<std::string> taken;
        const std::vector<std::string>& sounds = job.plugins[p].sounds;
        for (std::size_t s = 0; s < sounds.size(); ++s) {
            const std::string base = soundBase(sounds[s], taken);
            // Checked after numbering, as " (2)" lengthens the name too. The message counts
            // plugins from 1.
            if (const std::string refusal = nameRefusal(base, unitNameEndings); !refusal.empty())
                throw jobError("plugin " + std::to_string(p + 1) + ": the sound file \"" +
                               sounds[s] + "\" cannot name its unit's files: its name " + refusal +
                               ", to leave room for their endings");
            units.push_back({p, -1, sounds[s], base, recordings,
                             fingerprintOf(job.plugins[p], plugin, soundOf(plugin, sounds, s)),
                             plugin.takes});
        }
        // Sound files win over programs: a plugin given sounds makes no program units, whatever
        // its facts list.
        if (sounds.empty())
            for (const int program : plugin.programs)
                units.push_back({p, program, "", programBase(program), recordings,
                                 fingerprintOf(job.plugins[p], plugin, std::to_string(program)),
                                 plugin.takes});
    }
    for (catalogueUnit& unit : units)
        unit.fingerprint = contentHash()
                               .add(unit.fingerprint)
                               .add(unit.baseName)
                               .add(unit.recordings)
                               .add(unit.takes)
                               .hex();
    return units;
}

std::vector<int> shardsOf(const std::vector<catalogueUnit>& units, int count) {
    std::vector<std::size_t> order(units.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so units of equal size keep the job's order and the result does not vary between
    // nodes.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return units[a].recordings > units[b].recordings;
    });
    // At least one shard, since there must be a least element to add to; a count of 0 puts every
    // unit on shard 0.
    std::vector<long long> work(static_cast<std::size_t>(std::max(count, 1)), 0);
    std::vector<int> shards(units.size(), 0);
    for (const std::size_t u : order) {
        // With 2 shards and units of 50, 30, 20 and 20 recordings: 50 goes to 0, 30 and 20 to 1,
        // and the last 20, at 50 against 50, to 0. A unit of no recordings weighs 1, so such units
        // spread out too.
        const auto least = std::min_element(work.begin(), work.end());
        shards[u] = static_cast<int>(least - work.begin());
        *least += std::max(units[u].recordings, 1LL);
    }
    return shards;
}

bool parseShard(const std::string& text, int& shard, int& count) {
    // Split at the first slash: "0/4" passes, while "4/4", "/4" and "1/2/3" fail. On failure shard
    // and count may already have been written.
    const std::size_t slash = text.find('/');
    return slash != std::string::npos &&
           readNumber(std::string_view(text).substr(0, slash), shard) &&
           readNumber(std::string_view(text).substr(slash + 1), count) && count > 0 && shard >= 0 &&
           shard < count;
}

} // namespace kelvanorix
