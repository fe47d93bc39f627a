/*
 * Writes a catalogue's plan as JSON text, reads it back, and tells how a frozen plan differs from
 * one made now. planText and readPlan must agree on every key, since readPlan refuses a plan that
 * lacks one. Reading goes through small helpers that check type and range and throw jobError
 * naming the field, so a plan that comes back has passed all of them. Throughout, plugins and
 * facts are two lists that run side by side: entry p of one belongs to entry p of the other.
 */
#include "catalogue/cataloguePlan.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>

namespace kelvanorix {

namespace {

using json = nlohmann::ordered_json;

// A key added here needs its line in readPlan. Each element is a pair that starts with a string,
// which is what makes nlohmann build an object and not an array of arrays; ordered_json keeps the
// keys in the order written.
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

// "plugin" is the unit's index in the plan's plugin list, not a name, so the order of that list
// must not change once units refer to it.
json unitJson(const catalogueUnit& unit) {
    return {
        {"plugin", unit.plugin}, {"program", unit.program},       {"sound", unit.sound},
        {"base", unit.baseName}, {"recordings", unit.recordings}, {"fingerprint", unit.fingerprint},
        {"takes", unit.takes}};
}

// The plan's fields, each read as what it must be: a plan edited or cut by hand is refused with
// the field named, never read as something else.
[[noreturn]] void badField(const char* key, const json& value) {
    // Replacing bytes that are not UTF-8 keeps dump() from throwing its own exception here, in
    // place of the jobError. Long values, such as a whole list, are cut to 40 bytes for the
    // message.
    std::string shown = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (shown.size() > 40)
        shown = shown.substr(0, 40) + "...";
    throw jobError(std::string("the job's plan has a bad \"") + key + "\" (" + shown +
                   "): plan the job again with plan --replace");
}

// Gives a reference into object, which must outlive its use. An entry that is no object at all,
// say the number 5 among the units, is reported as lacking the first key asked for.
const json& member(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key))
        throw jobError(std::string("the job's plan has no \"") + key +
                       "\": plan the job again with plan --replace");
    return object.at(key);
}

// An unsigned value above LLONG_MAX is turned away before the conversion, which would wrap it:
// 18446744073709551615 would read as -1, a value "program" accepts. Both bounds are included, and
// 3.0 is refused because it is stored as a fraction.
bool whole(const json& value, long long lowest, long long highest) {
    if (value.is_number_unsigned() &&
        value.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        return false;
    return value.is_number_integer() && value.get<long long>() >= lowest &&
           value.get<long long>() <= highest;
}

// Callers that cast the result to int rely on highest being within an int.
long long number(const json& object, const char* key, long long lowest, long long highest) {
    const json& value = member(object, key);
    if (!whole(value, lowest, highest))
        badField(key, value);
    return value.get<long long>();
}

std::string text(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string())
        badField(key, value);
    return value.get<std::string>();
}

bool flag(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_boolean())
        badField(key, value);
    return value.get<bool>();
}

const json& list(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_array())
        badField(key, value);
    return value;
}

// A bad element is reported under the list's key, with the element and not the whole list shown.
std::vector<std::string> texts(const json& object, const char* key) {
    std::vector<std::string> read;
    for (const json& value : list(object, key)) {
        if (!value.is_string())
            badField(key, value);
        read.push_back(value.get<std::string>());
    }
    return read;
}

// The bounds are ints, so an element that passes whole() fits the int it is read into.
std::vector<int> numbers(const json& object, const char* key, int lowest, int highest) {
    std::vector<int> read;
    for (const json& value : list(object, key)) {
        if (!whole(value, lowest, highest))
            badField(key, value);
        read.push_back(value.get<int>());
    }
    return read;
}

// A name the plan gives a folder or a unit's files: one name, not a path.
std::string name(const json& object, const char* key) {
    std::string read = text(object, key);
    if (!nameRefusal(read).empty())
        badField(key, member(object, key));
    return read;
}

// 1 << 30 and 1 << 20 fit an int, as readPlan casts what they bound. Recordings stay long long,
// since 1 << 40 is past 32 bits.
constexpr long long mostPrograms = 1 << 30;
constexpr long long mostTakes = 1 << 20;
constexpr long long mostRecordings = 1LL << 40;

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Gives the first difference found, or nothing. What the job itself says comes first, then the
// files' fingerprints, then what the plugin shows, so the message names the cause nearest to what
// the user can change. With shown false the last group is left out.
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
    // An empty fingerprint now means there is nothing to compare, so it is no difference; an empty
    // one in the plan against a filled one now is.
    if (!isFacts.fileFingerprint.empty() && wasFacts.fileFingerprint != isFacts.fileFingerprint)
        return "the plugin file of " + name + " is not the one planned (another version?)";
    // A plugin that cannot be read now has nothing to hold against the plan, so the comparison
    // ends without a difference. The opposite case, readable now but not when planned, is reported
    // next.
    if (!shown || !isFacts.readable)
        return {};
    if (!wasFacts.readable)
        return name + " could not be read when the job was planned";
    // Tested before the fingerprint, so that a change from 128 programs to 64 is told with its
    // numbers and not only as "other programs".
    if (wasFacts.programCount != isFacts.programCount)
        return name + " shows " + std::to_string(isFacts.programCount) + " programs here, " +
               std::to_string(wasFacts.programCount) + " when the job was planned";
    if (wasFacts.shownFingerprint != isFacts.shownFingerprint)
        return name + " shows other programs or parameters here than when the job was planned";
    if (wasFacts.programs != isFacts.programs ||
        wasFacts.recordingsPerUnit != isFacts.recordingsPerUnit || wasFacts.takes != isFacts.takes)
        return name + " makes other units here than when the job was planned";
    return {};
}

} // namespace

std::string planText(const cataloguePlan& plan) {
    // json::array() makes an empty list come out as []. A default json would be null, which list()
    // refuses when the plan is read.
    json plugins = json::array();
    for (std::size_t p = 0; p < plan.plugins.size(); ++p)
        plugins.push_back(pluginJson(plan.plugins[p], plan.facts[p]));
    json units = json::array();
    for (const catalogueUnit& unit : plan.units)
        units.push_back(unitJson(unit));
    const json document = {
        {"version", 1}, {"output", plan.root}, {"plugins", plugins}, {"units", units}};
    return document.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Throws jobError at the first bad field and never gives back part of a plan.
cataloguePlan readPlan(const std::string& planText) {
    const json document = json::parse(planText, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw jobError("the job's plan (" + std::string(planFileName) +
                       ") cannot be read: plan the job again with plan --replace");
    // Bounds of 1 and 1 admit version 1 alone, and they are applied before other fields are read,
    // so a plan of another version is refused for its version.
    if (number(document, "version", 1, 1) != 1)
        badField("version", document["version"]);
    cataloguePlan plan;
    plan.root = text(document, "output");
    for (const json& entry : list(document, "plugins")) {
        jobPlugin plugin;
        plugin.name = name(entry, "name");
        plugin.plugin = text(entry, "plugin");
        plugin.programs = text(entry, "programs");
        plugin.sounds = texts(entry, "sounds");
        plugin.options = texts(entry, "options");
        pluginFacts facts;
        facts.readable = flag(entry, "readable");
        facts.fileFingerprint = text(entry, "file");
        facts.shownFingerprint = text(entry, "shown");
        facts.programCount = static_cast<int>(number(entry, "program_count", 0, mostPrograms));
        facts.programs = numbers(entry, "recorded_programs", 0, mostPrograms);
        facts.recordingsPerUnit = number(entry, "recordings_per_unit", 0, mostRecordings);
        facts.takes = static_cast<int>(number(entry, "takes", 1, mostTakes));
        facts.soundFingerprints = texts(entry, "sound_files");
        // Pushed together, which keeps the two lists the same length and in step.
        plan.plugins.push_back(std::move(plugin));
        plan.facts.push_back(std::move(facts));
    }
    // Units come after the plugins because their index is checked against that list. With two
    // plugins 0 and 1 are allowed; with none the upper bound is -1 and any index is refused.
    for (const json& entry : list(document, "units")) {
        const auto plugin = static_cast<std::size_t>(
            number(entry, "plugin", 0, static_cast<long long>(plan.plugins.size()) - 1));
        // The values are given by position and, inside braces, evaluated from left to right, so
        // the first bad field in this order is the one reported.
        catalogueUnit unit{plugin,
                           static_cast<int>(number(entry, "program", -1, mostPrograms)),
                           text(entry, "sound"),
                           name(entry, "base"),
                           number(entry, "recordings", 0, mostRecordings),
                           text(entry, "fingerprint"),
                           static_cast<int>(number(entry, "takes", 1, mostTakes))};
        // A unit records one of its plugin's programs or sound files, never another file.
        const std::vector<std::string>& sounds = plan.plugins[plugin].sounds;
        // Program 5 with an empty sound passes if the plugin lists no sounds; program -1 passes
        // with a sound from the plugin's list. Both given, or neither, is refused, and the message
        // names "sound" even when the program is at odds.
        if (unit.sound.empty() ? unit.program < 0 || !sounds.empty()
                               : unit.program >= 0 || std::find(sounds.begin(), sounds.end(),
                                                                unit.sound) == sounds.end())
            badField("sound", member(entry, "sound"));
        plan.units.push_back(std::move(unit));
    }
    return plan;
}

// Compares the output folder, the plugins and their facts, not the units. Plugins are matched by
// position, so the same ones in another order count as a difference.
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
