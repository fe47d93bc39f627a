/*
 * Supplies the velocities a dump plays and the velocity tracking choice, and keeps base names
 * usable as file names: safeBaseName repairs a preset's name, while baseNameProblem only judges
 * one and answers empty when it finds nothing.
 */
#include "dump/dumpSettings.h"

#include <cstdlib>

namespace kelvanorix {

std::vector<int> dumpSettings::layers() const {
    if (!velocities.empty())
        return velocities;
    return {static_cast<int>(velocity)};
}

// An empty velocities list counts as a single layer here, so automatic tracks velocity then too.
bool dumpSettings::tracksVelocity() const {
    if (velocityTrack == velocityTracking::automatic)
        return velocities.size() <= 1;
    return velocityTrack == velocityTracking::on;
}

long editNumber(const std::string& text) {
    return std::atol(text.c_str());
}

namespace {

bool leavesFolder(char c) {
    return c == '/' || c == '\\';
}

} // namespace

std::string safeBaseName(const std::string& presetName, int program) {
    // For a name of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0: the name
    // becomes empty, and program 5 yields "Program 5".
    std::string name = presetName.substr(0, presetName.find_last_not_of(' ') + 1);
    if (name.empty())
        return "Program " + std::to_string(program);
    for (char& c : name)
        if (leavesFolder(c) || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    if (name == "." || name == "..")
        return "_";
    return name;
}

std::string baseNameProblem(const std::string& baseName) {
    for (const char c : baseName)
        if (leavesFolder(c))
            return "The base name \"" + baseName + "\" contains a path separator.";
    if (baseName == "." || baseName == "..")
        return "The base name \"" + baseName + "\" is not a file name.";
    return {};
}

} // namespace kelvanorix
