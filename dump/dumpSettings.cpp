#include "dump/dumpSettings.h"

#include <cstdlib>

namespace kelvanorix {

long editNumber(const std::string& text) {
    return std::atol(text.c_str());
}

namespace {

bool leavesFolder(char c) {
    return c == '/' || c == '\\';
}

} // namespace

std::string safeBaseName(const std::string& presetName) {
    std::string name = presetName;
    for (char& c : name)
        if (leavesFolder(c) || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    if (name.empty() || name == "." || name == "..")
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
