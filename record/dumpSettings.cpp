/*
 * Answers questions about a dump's settings, checks them before a dump and makes names fit for
 * files. Names are treated in two ways: one that comes from a plugin's program is repaired by
 * safeBaseName, while the user's base name is left alone and baseNameProblem says what is wrong
 * with it. checkSettings gives the first fault it meets, so its order decides what is reported
 * when several apply.
 */
#include "record/dumpSettings.h"

#include "platform/utf8Text.h"
#include "record/dumpPlan.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace kelvanorix {

std::vector<int> dumpSettings::layers() const {
    if (!velocities.empty())
        return velocities;
    return {static_cast<int>(velocity)};
}

bool dumpSettings::tracksVelocity() const {
    // Automatic tracks velocity only with a single layer; several layers already carry the
    // difference in loudness.
    if (velocityTrack == velocityTracking::automatic)
        return velocities.size() <= 1;
    return velocityTrack == velocityTracking::on;
}

bool dumpSettings::measuresVelocity() const {
    // A format with an empty extension writes no instrument file that could use the measurement.
    return probeVelocity && velocityTrack == velocityTracking::automatic &&
           *factsOf(format).extension != '\0';
}

std::vector<std::pair<std::string, std::string>> libraryLines(const libraryTexts& texts) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [label, value] :
         {std::pair<const char*, const std::string*>{"Author", &texts.author},
          {"Copyright", &texts.copyright},
          {"Comment", &texts.comment}})
        if (!value->empty())
            lines.emplace_back(label, *value);
    return lines;
}

long editNumber(const std::string& text) {
    // Text that does not start with a number gives 0, and anything after the number is ignored:
    // "12 ms" gives 12.
    return std::atol(text.c_str());
}

namespace {

bool leavesFolder(char c) {
    return c == '/' || c == '\\';
}

// Characters Windows refuses in a file name, and '=', which an SFZ reader takes for the end of
// an opcode's name.
bool unsafeInNames(char c) {
    return std::string_view("<>:\"|?*=").find(c) != std::string_view::npos;
}

} // namespace

std::string safeBaseName(const std::string& presetName, int program) {
    const std::string clean = cleanName(presetName);
    // For a name of nothing but spaces the search gives npos, and adding 1 wraps to 0, so the name
    // becomes empty and the program's number stands in.
    std::string name = clean.substr(0, clean.find_last_not_of(' ') + 1);
    if (name.empty())
        return "Program " + std::to_string(program);
    // "A/B: Lead" becomes "A_B_ Lead". The cast matters where char is signed: bytes of UTF-8
    // letters would be negative and count as control characters.
    for (char& c : name)
        if (leavesFolder(c) || unsafeInNames(c) || static_cast<unsigned char>(c) < 0x20 ||
            c == 0x7F)
            c = '_';
    if (name == "." || name == "..")
        return "_";
    return name;
}

settingsFault checkSettings(const dumpSettings& s) {
    if (!s.singleNote && s.startNote() > s.endNote())
        return settingsFault::startAboveEnd;
    // The single velocity matters only when no list of velocities is given, as in layers().
    if (s.velocities.empty() && (s.velocity < 1 || s.velocity > 127))
        return settingsFault::velocityOutOfRange;
    if (s.noteStep < 1 || s.noteStep > 12)
        return settingsFault::stepOutOfRange;
    if (s.keyDownMs < 0)
        return settingsFault::negativeKeyDown;
    if (s.noteTimeMs < 0)
        return settingsFault::negativeNoteTime;
    if (s.maxNoteMs <= 0)
        return settingsFault::noLongestNote;
    if (s.roundRobins < 1 || s.roundRobins > mostRoundRobins)
        return settingsFault::takesOutOfRange;
    // This counts notes by the range and step, which have been checked by now.
    if (recordingCount(s) > s.maxRecordings)
        return settingsFault::tooManyRecordings;
    if (!switchesFit(s))
        return settingsFault::switchesOutOfRange;
    return settingsFault::none;
}

bool switchesFit(const dumpSettings& s) {
    // A negative first key means no keyswitches, so there is nothing to fit.
    if (s.keyswitchFirst < 0)
        return true;
    // Each program takes one key, and no program counts as one: 5 programs from key 24 use 24 to
    // 28.
    const int last = s.keyswitchFirst + std::max<int>(1, static_cast<int>(s.programs.size())) - 1;
    const int lowest = std::min(s.startNote(), s.singleNote ? s.startNote() : s.endNote());
    const int highest = std::max(s.startNote(), s.singleNote ? s.startNote() : s.endNote());
    // The switches must lie wholly below or wholly above the recorded notes: with notes from 36,
    // keys 24 to 28 fit but 32 to 36 do not.
    return last <= 127 && (last < lowest || s.keyswitchFirst > highest);
}

std::string baseNameProblem(const std::string& baseName, const std::vector<outputFormat>& formats) {
    for (const char c : baseName)
        if (leavesFolder(c))
            return "The base name \"" + baseName + "\" contains a path separator.";
    // Every format names the files by it, and none can hold a line break or bytes that are
    // not text.
    if (cleanName(baseName) != baseName)
        return "The base name \"" + cleanName(baseName, '?') +
               "\" holds a control character or bytes that are not UTF-8 text.";
    // An SFZ file names its samples by the base name: '<' would start a header there, '=' an
    // opcode.
    if (std::ranges::find(formats, outputFormat::sfz) != formats.end() &&
        baseName.find_first_of("<>=") != std::string::npos)
        return "The base name \"" + baseName +
               "\" holds <, > or =, which an SFZ file cannot name its samples with.";
    if (baseName == "." || baseName == "..")
        return "The base name \"" + baseName + "\" is not a file name.";
    return {};
}

} // namespace kelvanorix
