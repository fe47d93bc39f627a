#include "cli/catalogueCommands.h"

#include "catalogue/cataloguePlan.h"
#include "catalogue/catalogueUnits.h"
#include "catalogue/recordingManifest.h"
#include "catalogue/unitClaim.h"
#include "catalogue/unitEntry.h"
#include "platform/childProcess.h"
#include "platform/contentHash.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "platform/temporaryFile.h"
#include "platform/userMessage.h"
#include "record/pluginKinds.h"
#include "record/pluginMachines.h"
#include "record/valueLists.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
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

// Runs kelvanorix-cli with arguments, to its end; it ends with this process if this ends first.
// meanwhile is called about every second while it runs.
childRun runCli(const std::vector<std::string>& arguments,
                const std::function<void()>& meanwhile = {}) {
    childProcess child(siblingProgram("kelvanorix-cli"), arguments, {endingWithThisProcess()});
    childRun run;
    while (child.receive(run.lines, 1000))
        if (meanwhile)
            meanwhile();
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

// What can be known of plugin p without loading it: the fingerprints of its file and sound
// files.
pluginFacts fileFactsOf(const jobPlugin& plugin) {
    pluginFacts facts;
    facts.fileFingerprint = fileFingerprint(plugin.plugin);
    for (const std::string& sound : plugin.sounds)
        facts.soundFingerprints.push_back(fileFingerprint(sound));
    return facts;
}

// The programs the job records of plugin p, and the recordings each unit of it makes: the
// plugin's programs from info, the count from a dry run of its options.
pluginFacts factsOf(const catalogueJob& job, std::size_t p) {
    const jobPlugin& plugin = job.plugins[p];
    pluginFacts facts = fileFactsOf(plugin);
    const childRun info = runCli({"info", plugin.plugin});
    const long long count = numberAfter(info.lines, "programs: ");
    if (info.exitCode != 0 || count < 0)
        throw unreadablePlugin("cannot read the programs of \"" + plugin.plugin + "\"");
    contentHash shown;
    for (const std::string& line : info.lines)
        shown.add(line);
    facts.shownFingerprint = shown.hex();
    facts.programCount = static_cast<int>(count);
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
    dry.insert(dry.end(), {"--out", fs::path(job.path).parent_path().string(), "--dry-run",
                           "--catalogue-unit"});
    const childRun planned = runCli(dry);
    facts.recordingsPerUnit = numberAfter(planned.lines, "recordings: ");
    facts.takes = static_cast<int>(std::max(numberAfter(planned.lines, "takes: "), 1LL));
    if (planned.exitCode != 0 || facts.recordingsPerUnit < 0)
        throw jobError(plugin.name + ": its options do not make a dump");
    return facts;
}

cataloguePlan planFrom(const catalogueJob& job, std::vector<pluginFacts> facts) {
    cataloguePlan plan{job.root, job.plugins, std::move(facts), {}};
    plan.units = catalogueUnits(job, plan.facts);
    return plan;
}

// The job as it is now, with its plugins as this machine reads them.
struct catalogue {
    catalogueJob job;
    cataloguePlan plan;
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
            facts.push_back(fileFactsOf(c.job.plugins[p]));
            facts.back().readable = false;
        }
    }
    c.plan = planFrom(c.job, std::move(facts));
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

std::string unitLabel(const cataloguePlan& plan, const catalogueUnit& unit) {
    return plan.plugins[unit.plugin].name + "/" + unit.baseName;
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

// Writes text as the file relative under root, staged and synced to the disk; false, with the
// user told, when it cannot. Staged files that killed processes left there go first.
bool writeIn(const std::string& root, const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(root) / relative;
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    removeAbandonedTemporaryFiles(path.parent_path().string());
    const std::string error =
        writeStaged(path.parent_path().string(), path.filename().string(), text, durability::disk);
    if (!error.empty())
        say("Cannot write the file \"" + path.string() + "\": " + error + ".");
    return error.empty();
}

void removeIn(const std::string& root, const std::string& relative) {
    std::error_code ignored;
    fs::remove(fs::path(root) / relative, ignored);
}

// The job's frozen plan, or none when it has not been planned.
std::optional<cataloguePlan> frozenPlan(const std::string& root) {
    const std::optional<std::string> text = contentsOf(joinPath(root, planFileName));
    if (!text)
        return std::nullopt;
    return readPlan(*text);
}

// Freezes plan unless a plan is there already (another shard's, a moment earlier): answers the
// plan that holds.
cataloguePlan frozenOrFirst(const cataloguePlan& plan) {
    if (std::optional<cataloguePlan> frozen = frozenPlan(plan.root))
        return *frozen;
    const fs::path path = fs::path(plan.root) / planFileName;
    const std::string draftName = std::string(planFileName) + "." + machineName() + "-" +
                                  std::to_string(thisProcessId()) + ".draft";
    if (!writeIn(plan.root, draftName, planText(plan)))
        throw jobError("cannot write the job's plan");
    const fs::path draft = fs::path(plan.root) / draftName;
    std::error_code error;
    fs::create_hard_link(draft, path, error); // fails when a plan is there: that one holds
    fs::remove(draft);
    if (std::optional<cataloguePlan> frozen = frozenPlan(plan.root))
        return *frozen;
    throw jobError("cannot write the job's plan \"" + path.string() + "\": " + error.message());
}

// Refuses, in words, a job or machine that disagrees with the plan.
void agreeWith(const cataloguePlan& frozen, const cataloguePlan& now, bool shown) {
    if (const std::string difference = planDifference(frozen, now, shown); !difference.empty())
        throw jobError("The job differs from its plan (" + std::string(planFileName) +
                       "): " + difference + ". Plan it again with plan --replace; the units " +
                       "that change are recorded again.");
}

// Whether a unit of plugin keeps its sound beside its files, as its dump does: a unit is one
// program's or one sound file's.
bool keepsSound(const jobPlugin& plugin) {
    std::string whyNot;
    const pluginKind* const kind = kindOf(referenceFor(plugin.plugin, whyNot));
    return kind && !kind->soundExtension(false).empty();
}

// The manifest lines of a complete unit, or none; problem says why an entry there does not
// count (empty when there is none).
std::optional<std::string> completeLines(const cataloguePlan& plan, const catalogueUnit& unit,
                                         std::string& problem) {
    problem.clear();
    const std::optional<std::string> entry =
        contentsOf(joinPath(plan.root, unit.mark(plan.plugins, ".jsonl")));
    if (!entry)
        return std::nullopt;
    return entryLines(*entry, unit, plan.plugins, plan.root, keepsSound(plan.plugins[unit.plugin]),
                      problem);
}

// The unit's entry from its dump's manifest lines, when they make the whole unit of the plan;
// else none, with why in reason.
std::optional<std::string> entryFrom(const cataloguePlan& plan, const catalogueUnit& unit,
                                     const std::string& lines, std::string& reason) {
    try {
        const std::string& name = plan.plugins[unit.plugin].name;
        std::string entry = unitEntryText(unit, catalogueLines(lines, name, name), plan.root);
        if (entryLines(entry, unit, plan.plugins, plan.root, keepsSound(plan.plugins[unit.plugin]),
                       reason))
            return entry;
    } catch (const std::runtime_error& e) { // a line that is not a recording's
        reason = std::string("its dump's manifest holds ") + e.what();
    }
    return std::nullopt;
}

// Records unit by a dump of its own, its claim renewed meanwhile; answers its manifest lines,
// or none when it failed, the reason kept for merge --partial.
std::optional<std::string> recordUnit(const cataloguePlan& plan, const catalogueUnit& unit,
                                      unitClaim& claim, int jobs, std::FILE* out) {
    const jobPlugin& plugin = plan.plugins[unit.plugin];
    const std::string folder = joinPath(plan.root, plugin.name);
    const std::string manifest = joinPath(plan.root, unit.mark(plan.plugins, ".dump"));
    std::error_code error;
    fs::create_directories(folder, error);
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
    arguments.insert(arguments.end(),
                     {"--out", folder, "--name", unit.baseName, "--manifest", manifest, "--jobs",
                      std::to_string(jobs), "--catalogue-unit"});
    const childRun dump = runCli(arguments, [&] { claim.renew(); });
    for (const std::string& line : dump.lines)
        std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
    const std::optional<std::string> lines = contentsOf(manifest);
    fs::remove(manifest, error);
    // An incomplete dump's manifest says what it lacks, which is the reason to give.
    std::string reason;
    const std::optional<std::string> entry =
        lines ? entryFrom(plan, unit, *lines, reason) : std::nullopt;
    if (entry && dump.exitCode == 0) {
        if (!writeIn(plan.root, unit.mark(plan.plugins, ".jsonl"), *entry))
            return std::nullopt;
        removeIn(plan.root, unit.mark(plan.plugins, ".failed"));
        return entry->substr(entry->find('\n') + 1);
    }
    if (reason.empty())
        reason = "its dump failed (exit code " + std::to_string(dump.exitCode) + ")";
    say(unitLabel(plan, unit) + " failed: " + reason + "; it is recorded again the next run.");
    writeIn(plan.root, unit.mark(plan.plugins, ".failed"), reason + "\n");
    return std::nullopt;
}

// What became of one unit of a run.
enum class unitOutcome { complete, failed, heldElsewhere };

// Takes unit unless it is complete or another run holds it. Quietly, when a run waits on it
// again, it says neither why its entry does not count nor who holds it: both were said.
unitOutcome takeUnit(const cataloguePlan& plan, const catalogueUnit& unit, int jobs, std::FILE* out,
                     std::string& manifest, bool quietly = false) {
    std::string problem;
    if (std::optional<std::string> lines = completeLines(plan, unit, problem)) {
        std::fprintf(stderr, "%s: recorded already\n", unitLabel(plan, unit).c_str());
        manifest += *lines;
        return unitOutcome::complete;
    }
    if (!problem.empty() && !quietly)
        say(unitLabel(plan, unit) + " is recorded again: " + problem + ".");
    const std::string claimPath = joinPath(plan.root, unit.mark(plan.plugins, ".claim"));
    std::error_code ignored;
    fs::create_directories(fs::path(claimPath).parent_path(), ignored);
    unitClaim claim(claimPath);
    if (!claim.failure().empty()) {
        say(unitLabel(plan, unit) + " cannot be recorded: its claim " + claim.failure() + ".");
        return unitOutcome::failed;
    }
    if (!claim.held()) {
        if (!quietly)
            say(unitLabel(plan, unit) + " is being recorded by another run (" + claim.holder() +
                "); it is taken once that run is done with it.");
        return unitOutcome::heldElsewhere;
    }
    // Another run may have completed it between the look and the claim.
    std::optional<std::string> lines = completeLines(plan, unit, problem);
    if (!lines)
        lines = recordUnit(plan, unit, claim, jobs, out);
    if (!lines)
        return unitOutcome::failed;
    manifest += *lines;
    return unitOutcome::complete;
}

// The units of a run waiting for another run's claim: waits for each claim to be released or
// go stale, then takes the unit. A claim that is neither free nor seen (gone between the two
// looks) is looked at again a second later, never at once.
int takeHeldUnits(const cataloguePlan& plan, const std::vector<const catalogueUnit*>& held,
                  int jobs, std::FILE* out, std::string& manifest) {
    int failures = 0;
    for (const catalogueUnit* unit : held) {
        const std::string claimPath = joinPath(plan.root, unit->mark(plan.plugins, ".claim"));
        unitOutcome outcome = unitOutcome::heldElsewhere;
        while (outcome == unitOutcome::heldElsewhere) {
            do
                std::this_thread::sleep_for(std::chrono::seconds(1));
            while (unitClaim::claimed(claimPath));
            outcome = takeUnit(plan, *unit, jobs, out, manifest, true);
        }
        failures += outcome == unitOutcome::failed;
    }
    return failures;
}

} // namespace

int planCatalogue(const std::string& jobPath, int shards, bool replace, std::FILE* out) {
    try {
        const catalogue c = catalogueOf(jobPath);
        // Replacing reads nothing of the plan there: it may be one that cannot be read.
        const bool planned = fs::exists(fs::path(c.job.root) / planFileName);
        if (planned && !replace)
            agreeWith(*frozenPlan(c.job.root), c.plan, true);
        if (planned && replace) {
            if (!writeIn(c.job.root, planFileName, planText(c.plan)))
                return failed;
            std::size_t kept = 0;
            std::string problem;
            for (const catalogueUnit& unit : c.plan.units)
                kept += completeLines(c.plan, unit, problem).has_value();
            say("The plan is replaced: " + std::to_string(c.plan.units.size() - kept) + " of " +
                std::to_string(c.plan.units.size()) + " units are to be recorded.");
        } else if (!planned) {
            frozenOrFirst(c.plan);
        }
        long long total = 0;
        for (const catalogueUnit& unit : c.plan.units)
            total += unit.recordings;
        std::fprintf(out, "recordings: %lld\nunits: %zu\nshards: %d\n", total, c.plan.units.size(),
                     shards);
        const std::vector<int> shardOf = shardsOf(c.plan.units, shards);
        for (int k = 0; k < shards; ++k) {
            long long recordings = 0;
            int units = 0;
            for (std::size_t u = 0; u < c.plan.units.size(); ++u)
                if (shardOf[u] == k) {
                    recordings += c.plan.units[u].recordings;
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
        const cataloguePlan plan = frozenOrFirst(c.plan);
        agreeWith(plan, c.plan, true);
        const std::vector<int> shardOf = shardsOf(plan.units, shards);
        std::string manifest;
        int failures = 0;
        std::vector<const catalogueUnit*> held;
        for (std::size_t u = 0; u < plan.units.size(); ++u) {
            const catalogueUnit& unit = plan.units[u];
            if (shardOf[u] != shard || !c.plan.facts[unit.plugin].readable)
                continue; // another shard's, or of a plugin left out here
            switch (takeUnit(plan, unit, jobs, out, manifest)) {
            case unitOutcome::complete:
                break;
            case unitOutcome::failed:
                ++failures;
                break;
            case unitOutcome::heldElsewhere:
                held.push_back(&unit);
                break;
            }
        }
        failures += takeHeldUnits(plan, held, jobs, out, manifest);
        const std::string name =
            "manifests/shard-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".jsonl";
        if (!writeIn(plan.root, name, manifest))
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

int mergeCatalogue(const std::string& jobPath, bool partial, std::FILE* out) {
    try {
        const catalogueJob job = readCatalogueJob(jobPath);
        const std::optional<cataloguePlan> frozen = frozenPlan(job.root);
        if (!frozen)
            throw jobError("The job has not been planned or run yet: nothing to merge.");
        std::vector<pluginFacts> files;
        for (const jobPlugin& plugin : job.plugins)
            files.push_back(fileFactsOf(plugin));
        agreeWith(*frozen, planFrom(job, std::move(files)), false);
        const cataloguePlan& plan = *frozen;

        std::string manifest;
        std::string failures;
        std::vector<std::string> missing;
        const auto fail = [&](const std::string& unit, const std::string& reason) {
            missing.push_back(unit);
            failures += failureLine(unit, reason);
        };
        std::size_t unreadable = 0;
        for (std::size_t p = 0; p < plan.plugins.size(); ++p)
            if (!plan.facts[p].readable) {
                ++unreadable;
                say("\"" + plan.plugins[p].name + "\" could not be read when the job was " +
                    "planned: plan it again with plan --replace where it can be read.");
                fail(plan.plugins[p].name, "the plugin could not be read when the job was planned");
            }
        for (const catalogueUnit& unit : plan.units) {
            std::string problem;
            if (const auto lines = completeLines(plan, unit, problem)) {
                manifest += *lines;
                continue;
            }
            if (!problem.empty()) {
                say(unitLabel(plan, unit) + " does not count: " + problem + ".");
                fail(unitLabel(plan, unit), problem);
                continue;
            }
            const auto reason = contentsOf(joinPath(plan.root, unit.mark(plan.plugins, ".failed")));
            fail(unitLabel(plan, unit),
                 reason ? reason->substr(0, reason->find('\n')) : "not recorded yet");
        }
        if (!missing.empty() && !partial) {
            const std::size_t units = missing.size() - unreadable;
            if (units > 0)
                say(std::to_string(units) + " of the job's " + std::to_string(plan.units.size()) +
                    " units are not recorded yet, " + missing[unreadable] + " first: run their " +
                    "shards, then merge again (or merge --partial for what is complete).");
            return failed;
        }
        if (!writeIn(plan.root, "manifest.jsonl", manifest))
            return failed;
        std::fprintf(out, "%s\n", joinPath(plan.root, "manifest.jsonl").c_str());
        if (missing.empty()) {
            removeIn(plan.root, "failures.jsonl");
            return 0;
        }
        if (!writeIn(plan.root, "failures.jsonl", failures))
            return failed;
        std::fprintf(out, "%s\n", joinPath(plan.root, "failures.jsonl").c_str());
        say("The manifest holds what is complete; " + std::to_string(missing.size()) +
            " units are not, listed with why in failures.jsonl.");
        return failed;
    } catch (const std::exception& e) {
        say(e.what());
        return failed;
    }
}

} // namespace kelvanorix
