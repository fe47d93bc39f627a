#include "catalogue/catalogueUnits.h"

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
    char text[16];
    std::snprintf(text, sizeof text, "%04d", program);
    return text;
}

// A sound file's name without its ending, made safe for file names and instrument files, and
// told apart from an earlier one of the same name.
std::string soundBase(const std::string& path, std::set<std::string>& taken) {
    const std::string stem = safeBaseName(std::filesystem::path(path).stem().string(), 0);
    std::string base = stem;
    for (int k = 2; !taken.insert(foldedName(base)).second; ++k)
        base = stem + " (" + std::to_string(k) + ")";
    return base;
}

bool readNumber(std::string_view text, int& value) {
    const char* const end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

} // namespace

std::string catalogueUnit::folder(const catalogueJob& job) const {
    return job.plugins[plugin].name;
}

std::string catalogueUnit::entry(const catalogueJob& job) const {
    return joinPath(joinPath(joinPath(".kelvanorix", "units"), folder(job)), baseName + ".jsonl");
}

std::vector<catalogueUnit> catalogueUnits(const catalogueJob& job,
                                          const std::vector<pluginFacts>& facts) {
    std::vector<catalogueUnit> units;
    for (std::size_t p = 0; p < job.plugins.size(); ++p) {
        if (!facts[p].readable)
            continue;
        const long long recordings = facts[p].recordingsPerUnit;
        std::set<std::string> taken;
        for (const std::string& sound : job.plugins[p].sounds)
            units.push_back({p, -1, sound, soundBase(sound, taken), recordings});
        if (job.plugins[p].sounds.empty())
            for (const int program : facts[p].programs)
                units.push_back({p, program, "", programBase(program), recordings});
    }
    return units;
}

std::vector<int> shardsOf(const std::vector<catalogueUnit>& units, int count) {
    std::vector<std::size_t> order(units.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return units[a].recordings > units[b].recordings;
    });
    std::vector<long long> work(static_cast<std::size_t>(std::max(count, 1)), 0);
    std::vector<int> shards(units.size(), 0);
    for (const std::size_t u : order) {
        const auto least = std::min_element(work.begin(), work.end());
        shards[u] = static_cast<int>(least - work.begin());
        *least += std::max(units[u].recordings, 1LL);
    }
    return shards;
}

bool parseShard(const std::string& text, int& shard, int& count) {
    const std::size_t slash = text.find('/');
    return slash != std::string::npos &&
           readNumber(std::string_view(text).substr(0, slash), shard) &&
           readNumber(std::string_view(text).substr(slash + 1), count) && count > 0 && shard >= 0 &&
           shard < count;
}

} // namespace kelvanorix
