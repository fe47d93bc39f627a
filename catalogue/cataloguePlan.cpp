/*
 * Writes a catalogue's plan as JSON, reads it back, and tells how a kept plan differs from one
 * made now. planText and readPlan are two halves of one format: a key written by pluginJson or
 * unitJson has to be read under the same name and type, as field throws jobError for a missing or
 * unfitting one. planDifference goes through the two plans plugin by plugin and returns the first
 * difference as a sentence; an empty text means that none was found.
 */
#include "catalogue/cataloguePlan.h"

#include <nlohmann/json.hpp>

namespace kelvanorix {

namespace {

using json = nlohmann::ordered_json;

// Puts a plugin and its facts into one flat object, which readPlan takes apart again. The braces
// make an object only because each pair starts with a string; otherwise nlohmann would build an
// array. A key added here and required in readPlan makes plans written earlier unreadable.
json pluginJson(const jobPlugin& plugin, const pluginFacts& facts) {
    return {{"name", plugin.name},
            {"plugin", plugin.plugin},
            {"programs", plugin.programs},
            {"sounds", plugin.sounds},
            {"options", plugin.options},
            {"readable", facts.readable},
            {"file", facts.fileFingerprint},
            {"shown", facts.shownFingerprint},
            {"program_count", facts.programCount},
            {"recorded_programs", facts.programs},
            {"recordings_per_unit", facts.recordingsPerUnit},
            {"takes", facts.takes},
            {"sound_files", facts.soundFingerprints}};
}

// "plugin" is the unit's index in the plan's "plugins" list, not a name, so that list must keep
// its order.
json unitJson(const catalogueUnit& unit) {
    return {
        {"plugin", unit.plugin}, {"program", unit.program},       {"sound", unit.sound},
        {"base", unit.baseName}, {"recordings", unit.recordings}, {"fingerprint", unit.fingerprint},
        {"takes", unit.takes}};
}

// Reads one required value. A missing key and a value of the wrong type get different messages,
// and the library's own exception does not leave this function, so callers have only jobError to
// deal with.
template <typename T> T field(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key))
        throw jobError(std::string("the job's plan has no \"") + key +
                       "\": plan the job again with plan --replace");
    try {
        return object.at(key).get<T>();
    } catch (const json::exception&) {
        throw jobError(std::string("the job's plan has a bad \"") + key +
                       "\": plan the job again with plan --replace");
    }
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The checks run from the job's own words, through the files, to what the loaded plugin shows, and
// the first that fails gives the message. An earlier cause thus hides its consequences: a changed
// plugin file is reported as such, not as a changed program count.
std::string pluginDifference(const jobPlugin& was, const pluginFacts& wasFacts, const jobPlugin& is,
                             const pluginFacts& isFacts, bool shown) {
    const std::string name = "\"" + was.name + "\"";
    if (was.name != is.name || was.plugin != is.plugin)
        return "the plugin " + name + " (" + was.plugin + ") is now \"" + is.name + "\" (" +
               is.plugin + ")";
    if (was.options != is.options)
        return "the options of " + name + " were \"" + joined(was.options) + "\" and are now \"" +
               joined(is.options) + "\"";
    if (was.programs != is.programs || was.sounds != is.sounds)
        return "the programs or sound files of " + name + " differ";
    if (wasFacts.soundFingerprints != isFacts.soundFingerprints)
        return "a sound file of " + name + " has changed";
    // An empty fingerprint on this side means there is nothing to compare and is passed over. An
    // empty one in the frozen plan against a filled one here does count as a difference.
    if (!isFacts.fileFingerprint.empty() && wasFacts.fileFingerprint != isFacts.fileFingerprint)
        return "the plugin file of " + name + " is not the one planned (another version?)";
    if (!shown || !isFacts.readable)
        return {};
    // A plugin that was unreadable at planning got no units from catalogueUnits, so agreeing here
    // would leave its recordings out without a word.
    if (!wasFacts.readable)
        return name + " could not be read when the job was planned";
    if (wasFacts.programCount != isFacts.programCount)
        return name + " shows " + std::to_string(isFacts.programCount) + " programs here, " +
               std::to_string(wasFacts.programCount) + " when the job was planned";
    if (wasFacts.shownFingerprint != isFacts.shownFingerprint)
        return name + " shows other programs or parameters here than when the job was planned";
    // What the plugin shows is the same by now, so only the units made from it can differ: which
    // programs, how many recordings for each, or the takes.
    if (wasFacts.programs != isFacts.programs ||
        wasFacts.recordingsPerUnit != isFacts.recordingsPerUnit || wasFacts.takes != isFacts.takes)
        return name + " makes other units here than when the job was planned";
    return {};
}

} // namespace

// facts[p] belongs to plugins[p]; the plan must hold as many facts as plugins, since the loop
// counts only the latter.
std::string planText(const cataloguePlan& plan) {
    json plugins = json::array();
    for (std::size_t p = 0; p < plan.plugins.size(); ++p)
        plugins.push_back(pluginJson(plan.plugins[p], plan.facts[p]));
    json units = json::array();
    for (const catalogueUnit& unit : plan.units)
        units.push_back(unitJson(unit));
    const json document = {
        {"version", 1}, {"output", plan.root}, {"plugins", plugins}, {"units", units}};
    // A path may hold bytes that are not UTF-8, on which dump would throw by default; with replace
    // they are written as the replacement character.
    return document.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

cataloguePlan readPlan(const std::string& text) {
    const json document = json::parse(text, nullptr, false);
    // The discarded test has to come first, so that broken JSON gets this message and not the one
    // about a missing "version". A version other than 1 is refused before any other field is read.
    if (document.is_discarded() || field<int>(document, "version") != 1)
        throw jobError("the job's plan (" + std::string(planFileName) +
                       ") cannot be read: plan the job again with plan --replace");
    cataloguePlan plan;
    plan.root = field<std::string>(document, "output");
    // field returns a copy, which the range-for keeps alive for the whole loop.
    for (const json& entry : field<json>(document, "plugins")) {
        jobPlugin plugin;
        plugin.name = field<std::string>(entry, "name");
        plugin.plugin = field<std::string>(entry, "plugin");
        plugin.programs = field<std::string>(entry, "programs");
        plugin.sounds = field<std::vector<std::string>>(entry, "sounds");
        plugin.options = field<std::vector<std::string>>(entry, "options");
        pluginFacts facts;
        facts.readable = field<bool>(entry, "readable");
        facts.fileFingerprint = field<std::string>(entry, "file");
        facts.shownFingerprint = field<std::string>(entry, "shown");
        facts.programCount = field<int>(entry, "program_count");
        facts.programs = field<std::vector<int>>(entry, "recorded_programs");
        facts.recordingsPerUnit = field<long long>(entry, "recordings_per_unit");
        facts.takes = field<int>(entry, "takes");
        facts.soundFingerprints = field<std::vector<std::string>>(entry, "sound_files");
        // Both lists grow together, which keeps facts[p] beside plugins[p].
        plan.plugins.push_back(std::move(plugin));
        plan.facts.push_back(std::move(facts));
    }
    for (const json& entry : field<json>(document, "units")) {
        // Filled by position, so the order here must follow that of catalogueUnit's members.
        catalogueUnit unit{field<std::size_t>(entry, "plugin"),
                           field<int>(entry, "program"),
                           field<std::string>(entry, "sound"),
                           field<std::string>(entry, "base"),
                           field<long long>(entry, "recordings"),
                           field<std::string>(entry, "fingerprint"),
                           field<int>(entry, "takes")};
        // catalogueUnit::folder indexes the plugins without a check, so a bad index must stop
        // here. A negative number is caught too, as it turns into a very large std::size_t.
        if (unit.plugin >= plan.plugins.size())
            throw jobError("the job's plan names a unit of no plugin");
        plan.units.push_back(std::move(unit));
    }
    return plan;
}

// The counts are compared before the loop because it uses one index for both plans. Plugins are
// matched by position, so the same plugins in another order are a difference. The unit lists
// themselves are not compared; pluginDifference looks at the facts they are made from.
std::string planDifference(const cataloguePlan& frozen, const cataloguePlan& now, bool shown) {
    if (frozen.root != now.root)
        return "the output folder was \"" + frozen.root + "\" and is now \"" + now.root + "\"";
    if (frozen.plugins.size() != now.plugins.size())
        return "the job had " + std::to_string(frozen.plugins.size()) + " plugins and has " +
               std::to_string(now.plugins.size());
    for (std::size_t p = 0; p < frozen.plugins.size(); ++p)
        if (const std::string difference = pluginDifference(frozen.plugins[p], frozen.facts[p],
                                                            now.plugins[p], now.facts[p], shown);
            !difference.empty())
            return difference;
    return {};
}

} // namespace kelvanorix
