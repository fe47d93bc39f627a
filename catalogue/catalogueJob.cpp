/*
 * Turns a JSON job file into a checked catalogueJob, throwing jobError at the first thing it
 * cannot take. readCatalogueJob parses the text through a callback that refuses repeated keys,
 * resolves the output folder and gathers the job's options into a list. For each plugin,
 * readPlugin takes its own copy of that list, lays the plugin's options over it and flattens the
 * result into command-line arguments. A plugin's name is checked alone first, then against the
 * names of the plugins read before it.
 */
#include "catalogue/catalogueJob.h"

#include "record/programChoice.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace kelvanorix {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The options a job sets for each unit itself, and dry-run, which would record nothing.
constexpr std::array<std::string_view, 9> unitOptions = {
    "plugin", "program", "programs", "sound", "out", "name", "manifest", "jobs", "dry-run"};
// What the output root holds of its own, beside the plugins' folders.
constexpr std::array<std::string_view, 4> rootNames = {"manifest.jsonl", "failures.jsonl",
                                                       "manifests", ".kelvanorix"};

std::string text(const json& value, const std::string& what) {
    if (!value.is_string())
        throw jobError(what + " must be a text");
    return value.get<std::string>();
}

// A path of the job file, from the job file's folder.
std::string fromJob(const fs::path& folder, const std::string& path) {
    // Normalising works on the text alone and does not look at the disk: from the folder /jobs/a,
    // "../pads/warm.fxp" becomes "/jobs/pads/warm.fxp".
    return (fs::path(path).is_absolute() ? fs::path(path) : folder / path)
        .lexically_normal()
        .string();
}

// Options by name, each with the arguments it gives dump; a plugin's own replace the job's.
using optionList = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Adds to what out already holds, so the call for a plugin must come after the call for the job.
// where opens the messages and is empty for the job's own options.
void addOptions(const json& options, const std::string& where, optionList& out) {
    if (!options.is_object())
        throw jobError(where + "\"options\" must be an object");
    for (const auto& item : options.items()) {
        const std::string& name = item.key();
        const json& value = item.value();
        if (std::find(unitOptions.begin(), unitOptions.end(), name) != unitOptions.end())
            throw jobError(where + "the option \"" + name + "\" is the job's to set");
        // The dashes are put on below, so "--step" would come out as "----step".
        if (name.empty() || name.front() == '-')
            throw jobError(where + "option names come without dashes: \"" + name + "\"");
        // false leaves this empty, but the entry still goes into the list: "loop": false in a
        // plugin takes away a "loop" the job gave to all.
        std::vector<std::string> arguments;
        if (value.is_boolean() && value.get<bool>())
            arguments = {"--" + name};
        else if (value.is_string())
            arguments = {"--" + name, value.get<std::string>()};
        else if (value.is_number_integer())
            arguments = {"--" + name, std::to_string(value.get<long long>())};
        else if (value.is_number())
            arguments = {"--" + name, value.dump()};
        else if (!value.is_boolean())
            throw jobError(where + "the option \"" + name + "\" must be a text, a number or true");
        // Erasing first keeps one entry for each name. With "step": 4 from the job and "step": 2
        // from the plugin, only --step 2 is left, at the end of the list and not in the old place.
        std::erase_if(out, [&](const auto& option) { return option.first == name; });
        out.emplace_back(name, arguments);
    }
}

std::vector<std::string> argumentsOf(const optionList& options) {
    std::vector<std::string> arguments;
    for (const auto& [name, given] : options)
        arguments.insert(arguments.end(), given.begin(), given.end());
    return arguments;
}

// The folder name of a plugin the job names by path or URI alone: its file's or bundle's name
// without its ending, or the URI's last part.
std::string nameOf(const std::string& plugin) {
    std::string name = plugin;
    while (!name.empty() && (name.back() == '/' || name.back() == '#'))
        name.pop_back();
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
    // "/usr/lib/vst/amsynth_vst.so" gives "amsynth_vst" and "urn:zyn" gives "zyn".
    name = name.substr(name.find_last_of("/#:") + 1);
    return fs::path(name).stem().string();
}

jobPlugin readPlugin(const json& entry, const fs::path& folder, const std::string& where,
                     optionList options) {
    // Keys are tested with contains() before they are read: operator[] on a const json is
    // undefined for a key that is not there.
    if (!entry.is_object() || !entry.contains("plugin"))
        throw jobError(where + "needs a \"plugin\"");
    jobPlugin p;
    p.plugin = text(entry["plugin"], where + "\"plugin\"");
    // A URI such as "urn:zyn" also counts as a relative path, so only a text that names something
    // existing in the job's folder is made absolute; the rest stays as written.
    if (fs::path(p.plugin).is_relative() && fs::exists(folder / p.plugin))
        p.plugin = fromJob(folder, p.plugin);
    p.name = entry.contains("name") ? text(entry["name"], where + "\"name\"") : nameOf(p.plugin);
    if (const std::string refusal = nameRefusal(p.name); !refusal.empty())
        throw jobError(where + "\"" + p.name + "\" cannot name a folder: it " + refusal);
    // Compared in folded form, the same form readCatalogueJob uses to find two plugins with one
    // name.
    for (const std::string_view root : rootNames)
        if (foldedName(p.name) == root)
            throw jobError(where + "\"" + p.name + "\" is a name the output root keeps for itself");
    if (entry.contains("programs"))
        p.programs = text(entry["programs"], where + "\"programs\"");
    if (entry.contains("sounds")) {
        // With sounds given, programs keeps its default "all", so whoever reads the plugin has to
        // look at sounds first.
        if (entry.contains("programs"))
            throw jobError(where + "give \"programs\" or \"sounds\", not both");
        if (!entry["sounds"].is_array() || entry["sounds"].empty())
            throw jobError(where + "\"sounds\" must list sound files");
        for (const json& sound : entry["sounds"])
            p.sounds.push_back(fromJob(folder, text(sound, where + "a sound file")));
    }
    if (entry.contains("options"))
        addOptions(entry["options"], where, options);
    p.options = argumentsOf(options);
    // A misspelt key is refused here rather than passed over, which would record something other
    // than the job says.
    for (const auto& [key, value] : entry.items())
        if (key != "plugin" && key != "name" && key != "programs" && key != "sounds" &&
            key != "options")
            throw jobError(where + "unknown key \"" + key + "\"");
    return p;
}

// A parser callback refusing a key given twice in one object: JSON readers differ on which of
// the two counts, so a job says what it means once.
json::parser_callback_t refuseRepeatedKeys() {
    // One set of keys for each object still open, the innermost last, so the same key may stand in
    // two different objects. The stack is shared because the callback is a std::function, whose
    // copies must all see the same state.
    auto open = std::make_shared<std::vector<std::set<std::string>>>();
    return [open](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start)
            open->emplace_back();
        else if (event == json::parse_event_t::object_end && !open->empty())
            open->pop_back();
        else if (event == json::parse_event_t::key && !open->empty() &&
                 !open->back().insert(parsed.get<std::string>()).second)
            throw jobError("the key \"" + parsed.get<std::string>() + "\" is given twice");
        return true;
    };
}

} // namespace

// The answer is worded to follow "it" in the caller's message, and an empty one means the name
// will do.
std::string nameRefusal(const std::string& name, std::size_t added) {
    if (name.empty() || name == "." || name == "..")
        return "is not a name";
    if (name.find_first_of("/\\<>:\"|?*") != std::string::npos)
        return "holds a character a file's name cannot (/ \\ < > : \" | ? *)";
    // With 10 bytes added, a name of 250 is refused, since 260 is over 255, and the message allows
    // 245. The min keeps the unsigned subtraction from wrapping when added is itself over the
    // limit.
    if (name.size() + added > longestName)
        return "is " + std::to_string(name.size()) + " bytes long, and a name may have " +
               std::to_string(longestName - std::min(added, longestName)) + " at most";
    return {};
}

catalogueJob readCatalogueJob(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw jobError("cannot read the job file \"" + path + "\"");
    // The false makes a syntax error come back as a discarded value instead of an exception of the
    // parser's. The jobError thrown by the callback still passes through to the caller.
    const json document = json::parse(in, refuseRepeatedKeys(), false);
    if (document.is_discarded() || !document.is_object())
        throw jobError("the job file \"" + path + "\" is not a JSON object");
    // Made absolute before the last part is cut off, since a bare "job.json" has an empty parent
    // path.
    const fs::path folder = fs::absolute(path).parent_path();
    catalogueJob job;
    job.path = fs::absolute(path).lexically_normal().string();
    if (!document.contains("output") || !document.contains("plugins"))
        throw jobError("a job names its \"output\" folder and its \"plugins\"");
    job.root = fromJob(folder, text(document["output"], "\"output\""));
    optionList options;
    if (document.contains("options"))
        addOptions(document["options"], "", options);
    const json& plugins = document["plugins"];
    if (!plugins.is_array() || plugins.empty())
        throw jobError("\"plugins\" must list at least one plugin");
    // Holds folded names, so two plugins whose names fold to the same text cannot share a folder.
    std::set<std::string> names;
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        const std::string where = "plugin " + std::to_string(i + 1) + ": ";
        job.plugins.push_back(readPlugin(plugins[i], folder, where, options));
        if (!names.insert(foldedName(job.plugins.back().name)).second)
            throw jobError(where + "another plugin is named \"" + job.plugins.back().name +
                           "\" already; give it a \"name\" of its own");
    }
    for (const auto& [key, value] : document.items())
        if (key != "output" && key != "options" && key != "plugins")
            throw jobError("unknown key \"" + key + "\"");
    return job;
}

} // namespace kelvanorix
