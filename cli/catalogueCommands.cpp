#include "cli/catalogueCommands.h"

#include "catalogue/catalogueUnits.h"
#include "catalogue/recordingManifest.h"
#include "platform/childProcess.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "platform/userMessage.h"
#include "record/valueLists.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

namespace kelvanorix {

namespace {

namespace fs = std::filesystem;
constexpr int failed = 1;

void say(const std::string& text) {
    userMessage(text, "Kelvanorix");
}

// What a child kelvanorix-cli printed on standard output, and how it ended.
struct childRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

childRun runCli(const std::vector<std::string>& arguments) {
    childProcess child(siblingProgram("kelvanorix-cli"), arguments);
    childRun run;
    while (child.receive(run.lines, 1000)) {
    }
    run.exitCode = child.wait();
    return run;
}

// The number after "prefix" in one of lines, or -1.
long long numberAfter(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) {
            long long value = -1;
            const char* const end = line.data() + line.size();
            if (std::from_chars(line.data() + prefix.size(), end, value).ptr == end)
                return value;
        }
    return -1;
}

// A plugin whose programs could not be read (it failed to load, or crashed): the job goes on
// without it.
class unreadablePlugin : public jobError {
public:
    using jobError::jobError;
};

// The programs the job records of plugin p, and the recordings each unit of it makes: the
// plugin's programs from info, the count from a dry run of its options.
pluginFacts factsOf(const catalogueJob& job, std::size_t p) {
    const jobPlugin& plugin = job.plugins[p];
    pluginFacts facts;
    const childRun info = runCli({"info", plugin.plugin});
    const long long count = numberAfter(info.lines, "programs: ");
    if (info.exitCode != 0 || count < 0)
        throw unreadablePlugin("cannot read the programs of \"" + plugin.plugin + "\"");
    if (plugin.sounds.empty()) {
        std::vector<std::string> names(static_cast<std::size_t>(count)); // from "N: name"
        for (const std::string& line : info.lines) {
            std::size_t number = 0;
            const char* const end = line.data() + line.size();
            const auto [at, error] = std::from_chars(line.data(), end, number);
            if (error == std::errc() && number < names.size() && end - at >= 2 && at[0] == ':' &&
                at[1] == ' ')
                names[number] = std::string(at + 2, end);
        }
        const valueList programs =
            count == 0 ? valueList{{0}, ""} : parsePrograms(plugin.programs, names);
        if (!programs.error.empty())
            throw jobError(plugin.name + ": " + programs.error);
        facts.programs = programs.values;
    }
    std::vector<std::string> dry = {"dump", plugin.plugin};
    dry.insert(dry.end(), plugin.options.begin(), plugin.options.end());
    if (plugin.sounds.empty())
        dry.insert(dry.end(), {"--program", std::to_string(facts.programs.front())});
    else
        dry.insert(dry.end(), {"--sound", plugin.sounds.front()});
    dry.insert(dry.end(), {"--out", fs::path(job.path).parent_path().string(), "--dry-run"});
    const childRun planned = runCli(dry);
    facts.recordingsPerUnit = numberAfter(planned.lines, "recordings: ");
    if (planned.exitCode != 0 || facts.recordingsPerUnit < 0)
        throw jobError(plugin.name + ": its options do not make a dump");
    return facts;
}

struct catalogue {
    catalogueJob job;
    std::vector<catalogueUnit> units;
    std::vector<std::string> unreadable; // the names of the plugins left out
};

// The job and its units. A plugin that cannot be read is named and left out, so that one
// broken plugin does not stop a catalogue of a hundred; the command fails at its end
// (leftOut).
catalogue catalogueOf(const std::string& jobPath) {
    catalogue c{readCatalogueJob(jobPath), {}, {}};
    std::vector<pluginFacts> facts;
    for (std::size_t p = 0; p < c.job.plugins.size(); ++p) {
        try {
            facts.push_back(factsOf(c.job, p));
        } catch (const unreadablePlugin& e) {
            say(std::string(e.what()) + ": " + c.job.plugins[p].name + " is left out.");
            c.unreadable.push_back(c.job.plugins[p].name);
            facts.push_back({{}, 0, false});
        }
    }
    c.units = catalogueUnits(c.job, facts);
    return c;
}

// The exit code of a command that did its work: failed when plugins were left out.
int leftOut(const catalogue& c) {
    if (c.unreadable.empty())
        return 0;
    std::string names;
    for (const std::string& name : c.unreadable)
        names += (names.empty() ? "" : ", ") + name;
    say("These plugins could not be read and were left out: " + names + ".");
    return failed;
}

std::string unitLabel(const catalogueJob& job, const catalogueUnit& unit) {
    return unit.folder(job) + "/" + unit.baseName;
}

// The text of the file at path, or nothing when there is none.
std::optional<std::string> contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes text as the file relative under root, staged; false, with the user told, when it
// cannot.
bool writeIn(const std::string& root, const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(root) / relative;
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    const std::string error =
        writeStaged(path.parent_path().string(), path.filename().string(), text);
    if (!error.empty())
        say("Cannot write the file \"" + path.string() + "\": " + error + ".");
    return error.empty();
}

// Records unit by a dump of its own; answers its manifest lines, or none when it failed.
std::optional<std::string> recordUnit(const catalogueJob& job, const catalogueUnit& unit, int jobs,
                                      std::FILE* out) {
    const jobPlugin& plugin = job.plugins[unit.plugin];
    const std::string folder = joinPath(job.root, unit.folder(job));
    const std::string manifest = joinPath(job.root, unit.entry(job)) + ".dump";
    std::error_code error;
    fs::create_directories(folder, error);
    fs::create_directories(fs::path(manifest).parent_path(), error);
    if (error) {
        say("Cannot create the folder \"" + folder + "\": " + error.message() + ".");
        return std::nullopt;
    }
    std::vector<std::string> arguments = {"dump", plugin.plugin};
    arguments.insert(arguments.end(), plugin.options.begin(), plugin.options.end());
    if (unit.program >= 0)
        arguments.insert(arguments.end(), {"--program", std::to_string(unit.program)});
    else
        arguments.insert(arguments.end(), {"--sound", unit.sound});
    arguments.insert(arguments.end(), {"--out", folder, "--name", unit.baseName, "--manifest",
                                       manifest, "--jobs", std::to_string(jobs)});
    const childRun dump = runCli(arguments);
    for (const std::string& line : dump.lines)
        std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
    const std::optional<std::string> lines = contentsOf(manifest);
    fs::remove(manifest, error);
    if (dump.exitCode != 0 || !lines) {
        say("The dump of " + unitLabel(job, unit) + " failed (exit code " +
            std::to_string(dump.exitCode) + "); it is recorded again the next run.");
        return std::nullopt;
    }
    return catalogueLines(*lines, plugin.name, unit.folder(job));
}

} // namespace

int planCatalogue(const std::string& jobPath, int shards, std::FILE* out) {
    try {
        const catalogue c = catalogueOf(jobPath);
        long long total = 0;
        for (const catalogueUnit& unit : c.units)
            total += unit.recordings;
        std::fprintf(out, "recordings: %lld\nunits: %zu\nshards: %d\n", total, c.units.size(),
                     shards);
        const std::vector<int> shardOf = shardsOf(c.units, shards);
        for (int k = 0; k < shards; ++k) {
            long long recordings = 0;
            int units = 0;
            for (std::size_t u = 0; u < c.units.size(); ++u)
                if (shardOf[u] == k) {
                    recordings += c.units[u].recordings;
                    ++units;
                }
            std::fprintf(out, "shard %d/%d: %d units, %lld recordings\n", k, shards, units,
                         recordings);
        }
        return leftOut(c);
    } catch (const std::exception& e) {
        say(e.what());
        return failed;
    }
}

int runCatalogue(const std::string& jobPath, int shard, int shards, int jobs, std::FILE* out) {
    try {
        const catalogue c = catalogueOf(jobPath);
        const std::vector<int> shardOf = shardsOf(c.units, shards);
        std::string manifest;
        int failures = 0;
        for (std::size_t u = 0; u < c.units.size(); ++u) {
            if (shardOf[u] != shard)
                continue;
            const catalogueUnit& unit = c.units[u];
            const std::string entry = joinPath(c.job.root, unit.entry(c.job));
            std::optional<std::string> lines = contentsOf(entry);
            if (lines) {
                std::fprintf(stderr, "%s: recorded already\n", unitLabel(c.job, unit).c_str());
            } else if ((lines = recordUnit(c.job, unit, jobs, out))) {
                if (!writeIn(c.job.root, unit.entry(c.job), *lines))
                    return failed;
            } else {
                ++failures;
                continue;
            }
            manifest += *lines;
        }
        const std::string name =
            "manifests/shard-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".jsonl";
        if (!writeIn(c.job.root, name, manifest))
            return failed;
        if (failures > 0)
            say(std::to_string(failures) + " of the shard's units failed; run the shard " +
                "again to record them.");
        return leftOut(c) != 0 || failures > 0 ? failed : 0;
    } catch (const std::exception& e) {
        say(e.what());
        return failed;
    }
}

int mergeCatalogue(const std::string& jobPath, std::FILE* out) {
    try {
        const catalogue c = catalogueOf(jobPath);
        std::string manifest;
        std::vector<std::string> missing;
        for (const catalogueUnit& unit : c.units) {
            if (const auto lines = contentsOf(joinPath(c.job.root, unit.entry(c.job))))
                manifest += *lines;
            else
                missing.push_back(unitLabel(c.job, unit));
        }
        if (!missing.empty()) {
            say(std::to_string(missing.size()) + " of the job's " + std::to_string(c.units.size()) +
                " units are not recorded yet, " + missing.front() +
                " first: run their shards, then merge again.");
            return failed;
        }
        if (leftOut(c) != 0) // its manifest would not be the whole job's
            return failed;
        if (!writeIn(c.job.root, "manifest.jsonl", manifest))
            return failed;
        std::fprintf(out, "%s\n", joinPath(c.job.root, "manifest.jsonl").c_str());
        return 0;
    } catch (const std::exception& e) {
        say(e.what());
        return failed;
    }
}

} // namespace kelvanorix
