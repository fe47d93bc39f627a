/*
 * Turns recordings into manifest lines and back, one JSON object to a line, and rewrites a dump's
 * lines for a catalogue. The rewriting uses the reader as a check only and edits the parsed JSON
 * itself, so fields the reader does not take, such as the peak and the loop, are carried over.
 */
#include "catalogue/recordingManifest.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <stdexcept>

namespace kelvanorix {

namespace {

using json = nlohmann::ordered_json;

// Names may hold bytes that are not UTF-8 (plugins are old): they are replaced, not refused.
std::string line(const json& value) {
    // No indentation, and line breaks inside strings are escaped, so a value takes exactly one
    // line.
    return value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace

std::string manifestLine(const manifestRecording& r) {
    // The keys are written in this order. A missing loop or state is written as null, so every
    // line has the same keys.
    json value = {{"plugin", r.plugin},
                  {"program", r.program},
                  {"program_name", r.programName},
                  {"note", r.note},
                  {"velocity", r.velocity},
                  {"take", r.take},
                  {"file", r.file},
                  {"frames", r.frames},
                  {"rate", r.rate},
                  {"peak", r.peak},
                  {"loop", r.looped ? json::array({r.loopStart, r.loopEnd}) : json(nullptr)},
                  {"note_off_frame", r.noteOffFrame},
                  {"state", r.state.empty() ? json(nullptr) : json(r.state)}};
    return line(value);
}

bool readManifestLine(const std::string& line, manifestRecording& r) {
    // With exceptions off, bad text gives a discarded value, which is no object and is refused
    // just below.
    const json value = json::parse(line, nullptr, false);
    if (!value.is_object())
        return false;
    // Presence and type are tested before get, which would throw on a wrong type. The bounds also
    // make the later get<int> calls fit.
    const auto number = [&](const char* key, long long lowest, long long highest) {
        return value.contains(key) && value[key].is_number_integer() &&
               value[key].get<long long>() >= lowest && value[key].get<long long>() <= highest;
    };
    const auto text = [&](const char* key) {
        return value.contains(key) && value[key].is_string() &&
               !value[key].get<std::string>().empty();
    };
    if (!text("plugin") || !text("file") || !number("program", -1, 1 << 30) ||
        !number("note", 0, 127) || !number("velocity", 1, 127) || !number("take", 1, 1 << 20) ||
        !number("frames", 0, 1LL << 40) || !number("rate", 1, 1 << 24))
        return false;
    // Starts from r, so fields not read here keep the caller's values, and r itself is written
    // only once everything has been read.
    manifestRecording read = r;
    read.plugin = value["plugin"].get<std::string>();
    read.program = value["program"].get<int>();
    read.note = value["note"].get<int>();
    read.velocity = value["velocity"].get<int>();
    read.take = value["take"].get<int>();
    read.file = value["file"].get<std::string>();
    read.frames = value["frames"].get<long long>();
    read.rate = value["rate"].get<int>();
    read.state = value.contains("state") && value["state"].is_string()
                     ? value["state"].get<std::string>()
                     : std::string();
    r = std::move(read);
    return true;
}

std::string catalogueLines(const std::string& lines, const std::string& pluginName,
                           const std::string& folder) {
    std::istringstream in(lines);
    std::string out;
    for (std::string text; std::getline(in, text);) {
        manifestRecording recording;
        // A blank line is refused too, as it is no JSON object.
        if (!readManifestLine(text, recording))
            throw std::runtime_error("not a line of a manifest: " + text.substr(0, 80));
        json value = json::parse(text);
        value["plugin"] = pluginName;
        // Under folder "amsynth", "0042_C-3.wav" becomes "amsynth/0042_C-3.wav"; a null state
        // stays null.
        for (const char* key : {"file", "state"})
            if (value.contains(key) && value[key].is_string())
                value[key] = folder + "/" + value[key].get<std::string>();
        out += line(value);
    }
    return out;
}

} // namespace kelvanorix
