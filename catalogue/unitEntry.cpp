/*
 * Writes and checks the entry that marks a unit complete: one line of JSON as its head, then the
 * unit's manifest lines. Writing takes the size and hash of each named file from the disk at that
 * moment, so the files must be finished first. Checking matches the head to the unit, walks the
 * lines against the files, counts the notes, and compares the stored hashes last; the first check
 * that fails ends it and leaves its reason in problem.
 */
#include "catalogue/unitEntry.h"

#include "audiofile/recordedWavReader.h"
#include "catalogue/recordingManifest.h"
#include "platform/contentHash.h"
#include "platform/paths.h"
#include "record/programChoice.h"
#include "soundfont/h8v2_sample.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>

namespace kelvanorix {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::string quoted(const std::string& file) {
    return "\"" + file + "\"";
}

// The files lines name (recordings and kept sounds), each once, in their order.
std::vector<std::string> filesNamed(const std::string& lines) {
    // Many lines may name one kept sound, so each file is looked up before it is added. A line
    // that is no recording's adds nothing here.
    std::vector<std::string> files;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        manifestRecording recording;
        if (!readManifestLine(line, recording))
            continue;
        for (const std::string& file : {recording.file, recording.state})
            if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(file);
    }
    return files;
}

// Judged by the ending alone; the contents are read in fileProblem.
bool isWav(const std::string& file) {
    return foldedName(fs::path(file).extension().string()) == ".wav";
}

// Whether file (relative to the output root) is one of the unit's own: in its plugin's folder,
// named after the unit ("0042_C-3.wav", "0042.sf2", "0042/0042_C-3.wav").
bool ownFile(const std::string& file, const std::string& folder, const std::string& base) {
    // For folder "amsynth" and base "0042", "amsynth/0042_C-3.wav" passes, while
    // "amsynth/00421.wav" fails because a digit follows the base. In the same way "Pad (2).wav" is
    // not taken for a file of "Pad". A path with "/../" in it is refused, as it could lead out of
    // the folder.
    const std::string prefix = folder + "/" + base;
    return file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0 &&
           std::string_view("_./").find(file[prefix.size()]) != std::string_view::npos &&
           file.find("/../") == std::string::npos;
}

// Why the file under root is not the one a line of frames names, or nothing.
std::string fileProblem(const std::string& root, const std::string& file, long long frames) {
    std::error_code error;
    const std::string path = joinPath(root, file);
    if (!fs::is_regular_file(path, error))
        return "its file " + quoted(file) + " is missing";
    // Other formats put many recordings into one file, so one line's frames say nothing of its
    // length; that it exists is enough here.
    if (!isWav(file))
        return {};
    recordedWavReader reader;
    h8v2_sample sample;
    if (!reader.load(path, &sample))
        return "its file " + quoted(file) + " cannot be read: " + reader.errorText;
    if (sample.frames != frames)
        return "its file " + quoted(file) + " holds " + std::to_string(sample.frames) +
               " frames, its entry says " + std::to_string(frames);
    return {};
}

// Why the files an entry's head lists are not what they were when it was written, or nothing.
std::string filesProblem(const json& files, const std::string& root) {
    for (const json& listed : files) {
        if (!listed.is_object() || !listed.contains("file") || !listed["file"].is_string() ||
            !listed.contains("bytes") || !listed["bytes"].is_number_unsigned() ||
            !listed.contains("hash") || !listed["hash"].is_string())
            return "its entry is not one of this version's";
        const std::string file = listed["file"].get<std::string>();
        std::error_code error;
        const auto bytes = fs::file_size(joinPath(root, file), error);
        if (error)
            return "its file " + quoted(file) + " is missing";
        // The size comes from the file system and is compared first, so a file of another length
        // is refused without being hashed.
        if (bytes != listed["bytes"].get<std::uintmax_t>())
            return "its file " + quoted(file) + " is " + std::to_string(bytes) +
                   " bytes, its entry says " +
                   std::to_string(listed["bytes"].get<std::uintmax_t>());
        if (fileFingerprint(joinPath(root, file)) != listed["hash"].get<std::string>())
            return "its file " + quoted(file) + " has changed since it was recorded";
    }
    return {};
}

} // namespace

std::string unitEntryText(const catalogueUnit& unit, const std::string& lines,
                          const std::string& root) {
    json files = json::array();
    for (const std::string& file : filesNamed(lines)) {
        std::error_code error;
        const std::string path = joinPath(root, file);
        // A file whose size cannot be read does not stop the entry from being written; it is
        // listed all the same, and checking the entry reports it while it is missing.
        const std::uintmax_t bytes = fs::file_size(path, error);
        files.push_back({{"file", file},
                         {"bytes", error ? 0 : bytes},
                         {"hash", error ? "" : fileFingerprint(path)}});
    }
    // The hash is taken over the exact text of lines, so changing a single byte after the head
    // shows when the entry is checked.
    const json head = {{"unit", unit.baseName},
                       {"fingerprint", unit.fingerprint},
                       {"recordings", unit.recordings},
                       {"lines", contentHash().add(lines).hex()},
                       {"files", files}};
    return head.dump(-1, ' ', false, json::error_handler_t::replace) + "\n" + lines;
}

std::optional<std::string> entryLines(const std::string& text, const catalogueUnit& unit,
                                      const std::vector<jobPlugin>& plugins,
                                      const std::string& root, bool keepsSound,
                                      std::string& problem) {
    std::istringstream in(text);
    std::string line;
    // An empty text gives a null head, which is refused below like any other that is no object.
    const json head = std::getline(in, line) ? json::parse(line, nullptr, false) : json();
    if (!head.is_object() || !head.contains("fingerprint") || !head.contains("recordings")) {
        problem = "its entry is not one of this version's";
        return std::nullopt;
    }
    // A fingerprint that is not a string compares unequal rather than throwing.
    if (head["fingerprint"] != unit.fingerprint) {
        problem = "it was recorded for another plan";
        return std::nullopt;
    }
    // Skips the head and its line break. The min is for a head with no line break after it, where
    // the start would lie past the end and substr would throw.
    const std::string lines = text.substr(std::min(text.size(), line.size() + 1));
    const std::string folder = unit.folder(plugins);
    // Each format's files hold every recording once: a folder of WAV files, or one file.
    std::map<std::string, std::set<std::tuple<int, int, int>>> held; // note, velocity, take
    std::istringstream body(lines);
    for (long long count = 0; std::getline(body, line); ++count) {
        manifestRecording recording;
        const std::string where = "line " + std::to_string(count + 2) + " of its entry";
        if (!readManifestLine(line, recording)) {
            problem = where + " is not a recording's";
            return std::nullopt;
        }
        // A sound file's unit has program -1 and takes lines of any program.
        if (unit.program >= 0 && recording.program != unit.program) {
            problem = where + " is of program " + std::to_string(recording.program) +
                      ", not of the unit's " + std::to_string(unit.program);
            return std::nullopt;
        }
        for (const std::string& file : {recording.file, recording.state})
            if (!file.empty() && !ownFile(file, folder, unit.baseName)) {
                problem = where + " names " + quoted(file) + ", which is not the unit's";
                return std::nullopt;
            }
        // Recordings are grouped by format: "amsynth/0042/0042_C-3.wav" counts under
        // "amsynth/0042", and every line naming "amsynth/0042.sf2" under that file. The same note
        // may thus stand once in each format without being a repeat.
        const std::string files = isWav(recording.file)
                                      ? fs::path(recording.file).parent_path().generic_string()
                                      : recording.file;
        // A take number above the planned takes is refused along with a true repeat, and for the
        // same stated reason.
        if (recording.take > unit.takes ||
            !held[files].insert({recording.note, recording.velocity, recording.take}).second) {
            problem = "its entry holds a recording twice";
            return std::nullopt;
        }
        if (problem = fileProblem(root, recording.file, recording.frames); !problem.empty())
            return std::nullopt;
        if (keepsSound && recording.state.empty()) {
            problem = "its sound was not kept";
            return std::nullopt;
        }
        std::error_code error;
        if (keepsSound &&
            !std::filesystem::is_regular_file(joinPath(root, recording.state), error)) {
            problem = "its sound's file \"" + recording.state + "\" is missing";
            return std::nullopt;
        }
    }
    // Notes are counted, not takes, since takes that came out alike are left out: 352 recordings
    // at 4 takes plan 88 notes, and a note with a single take left still counts.
    const long long planned = unit.recordings / std::max(unit.takes, 1);
    // SIZE_MAX lets the first group set the minimum; an entry without recordings must start from
    // 0, or it would report a huge number.
    std::size_t fewest = held.empty() ? 0 : SIZE_MAX;
    for (const auto& [files, recordings] : held) {
        std::set<std::pair<int, int>> sounds; // the notes and velocities, whatever their takes
        for (const auto& [note, velocity, take] : recordings)
            sounds.insert({note, velocity});
        // The poorest format decides: 88 notes as WAV files and 87 in the other file make 87, and
        // the unit is incomplete.
        fewest = std::min(fewest, sounds.size());
    }
    if (static_cast<long long>(fewest) != planned) {
        problem =
            "it holds " + std::to_string(fewest) + " of its " + std::to_string(planned) + " notes";
        return std::nullopt;
    }
    // What the lines and files were when it was written; an earlier version kept neither.
    if (head.contains("lines") && head["lines"] != contentHash().add(lines).hex()) {
        problem = "its entry has been changed since it was written";
        return std::nullopt;
    }
    // Left until last, because hashing reads every listed file through.
    if (head.contains("files"))
        if (problem = filesProblem(head["files"], root); !problem.empty())
            return std::nullopt;
    return lines;
}

std::string failureLine(const std::string& unit, const std::string& reason) {
    // A line break within reason is escaped, so each failure stays on one line.
    const json line = {{"unit", unit}, {"reason", reason}};
    return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace kelvanorix
