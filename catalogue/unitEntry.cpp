#include "catalogue/unitEntry.h"

#include "catalogue/recordingManifest.h"
#include "platform/paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>

namespace kelvanorix {

namespace {
using json = nlohmann::ordered_json;
} // namespace

std::string unitEntryText(const catalogueUnit& unit, const std::string& lines) {
    const json head = {{"unit", unit.baseName},
                       {"fingerprint", unit.fingerprint},
                       {"recordings", unit.recordings}};
    return head.dump(-1, ' ', false, json::error_handler_t::replace) + "\n" + lines;
}

std::optional<std::string> entryLines(const std::string& text, const catalogueUnit& unit,
                                      const std::string& root, bool keepsSound,
                                      std::string& problem) {
    std::istringstream in(text);
    std::string line;
    const json head = std::getline(in, line) ? json::parse(line, nullptr, false) : json();
    if (!head.is_object() || !head.contains("fingerprint") || !head.contains("recordings")) {
        problem = "its entry is not one of this version's";
        return std::nullopt;
    }
    if (head["fingerprint"] != unit.fingerprint) {
        problem = "it was recorded for another plan";
        return std::nullopt;
    }
    std::string lines;
    std::set<std::tuple<int, int, int>> recordings; // note, velocity, take
    for (long long count = 0; std::getline(in, line); ++count) {
        manifestRecording recording;
        if (!readManifestLine(line, recording)) {
            problem = "line " + std::to_string(count + 2) + " of its entry is not a recording's";
            return std::nullopt;
        }
        if (recording.take > unit.takes ||
            !recordings.insert({recording.note, recording.velocity, recording.take}).second) {
            problem = "its entry holds a recording twice";
            return std::nullopt;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(joinPath(root, recording.file), error)) {
            problem = "its file \"" + recording.file + "\" is missing";
            return std::nullopt;
        }
        if (keepsSound && recording.state.empty()) {
            problem = "its sound was not kept";
            return std::nullopt;
        }
        if (keepsSound &&
            !std::filesystem::is_regular_file(joinPath(root, recording.state), error)) {
            problem = "its sound's file \"" + recording.state + "\" is missing";
            return std::nullopt;
        }
        lines += line + "\n";
    }
    std::set<std::pair<int, int>> sounds; // the notes and velocities, whatever their takes
    for (const auto& [note, velocity, take] : recordings)
        sounds.insert({note, velocity});
    const long long planned = unit.recordings / std::max(unit.takes, 1);
    if (static_cast<long long>(sounds.size()) != planned) {
        problem = "it holds " + std::to_string(sounds.size()) + " of its " +
                  std::to_string(planned) + " notes";
        return std::nullopt;
    }
    return lines;
}

std::string failureLine(const std::string& unit, const std::string& reason) {
    const json line = {{"unit", unit}, {"reason", reason}};
    return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace kelvanorix
