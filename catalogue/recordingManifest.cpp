#include "catalogue/recordingManifest.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <stdexcept>

namespace kelvanorix {

namespace {

using json = nlohmann::ordered_json;

// Names may hold bytes that are not UTF-8 (plugins are old): they are replaced, not refused.
std::string line(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace

std::string manifestLine(const manifestRecording& r) {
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

std::string catalogueLines(const std::string& lines, const std::string& pluginName,
                           const std::string& folder) {
    std::istringstream in(lines);
    std::string out;
    for (std::string text; std::getline(in, text);) {
        json value = json::parse(text, nullptr, false);
        if (value.is_discarded() || !value.is_object() || !value.contains("file"))
            throw std::runtime_error("not a line of a manifest: " + text.substr(0, 80));
        value["plugin"] = pluginName;
        for (const char* key : {"file", "state"})
            if (value.contains(key) && value[key].is_string())
                value[key] = folder + "/" + value[key].get<std::string>();
        out += line(value);
    }
    return out;
}

} // namespace kelvanorix
