/*
 * Picks one plugin from the list a module describes, classes such a list as instrument or effect,
 * and joins a file and plugin id into one text or splits them again. The choice points into the
 * caller's vector instead of copying, so the result is valid only while that vector lives
 * unchanged. No function here keeps state between calls.
 */
#include "kernel/modulePlugins.h"

#include "kernel/machineBody.h"

#include <algorithm>
#include <cctype>

namespace kelvanorix {

namespace {

bool sameFolded(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal reads b as far as a reaches.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Starts with a space to follow the caller's colon: " id1 (One), id2 (Two)".
std::string listed(const std::vector<modulePlugin>& plugins, bool instrumentsOnly) {
    std::string text;
    for (const modulePlugin& p : plugins)
        if (p.instrument || !instrumentsOnly)
            text += (text.empty() ? " " : ", ") + p.id + " (" + p.name + ")";
    return text;
}

} // namespace

const modulePlugin* chosenPlugin(const std::vector<modulePlugin>& plugins, const std::string& id,
                                 std::string& why) {
    why.clear();
    if (plugins.empty()) {
        why = "the module holds no plugin";
        return nullptr;
    }
    if (!id.empty()) {
        for (const modulePlugin& p : plugins)
            if (p.id == id)
                return &p;
        // Names are tried only once every id has failed, so an exact id beats an earlier plugin's
        // matching name.
        for (const modulePlugin& p : plugins)
            if (sameFolded(p.name, id))
                return &p;
        why = "the module holds no plugin \"" + id + "\"; it holds:" + listed(plugins, false);
        return nullptr;
    }
    const auto instruments = std::count_if(plugins.begin(), plugins.end(),
                                           [](const modulePlugin& p) { return p.instrument; });
    if (instruments == 0)
        return &plugins.front();
    if (instruments == 1)
        return &*std::find_if(plugins.begin(), plugins.end(),
                              [](const modulePlugin& p) { return p.instrument; });
    why = "the module holds several instruments; name one with --id:" + listed(plugins, true);
    return nullptr;
}

int moduleKind(const std::vector<modulePlugin>& plugins) {
    if (plugins.empty())
        return 0;
    return std::any_of(plugins.begin(), plugins.end(),
                       [](const modulePlugin& p) { return p.instrument; })
               ? kindInstrument
               : kindEffect;
}

std::string moduleText(const std::string& file, const std::string& id) {
    return id.empty() ? file : file + "#" + id;
}

bool splitModuleText(const std::string& text, bool (*isFile)(const std::string&), std::string& file,
                     std::string& id) {
    if (isFile(text)) {
        file = text;
        id.clear();
        return true;
    }
    // Splitting at the last mark keeps one inside the path: "a#b.clap#x" gives "a#b.clap" and "x".
    // On failure file and id stay untouched.
    const std::size_t mark = text.rfind('#');
    if (mark == std::string::npos || mark + 1 == text.size() || !isFile(text.substr(0, mark)))
        return false;
    file = text.substr(0, mark);
    id = text.substr(mark + 1);
    return true;
}

std::int32_t idNumber(const std::string& id) {
    std::uint32_t hash = 2166136261u;
    // Unsigned arithmetic wraps modulo 2^32, and the cast to unsigned char gives bytes above 127
    // the same hash whether char is signed or not.
    for (const char c : id) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return static_cast<std::int32_t>(hash);
}

} // namespace kelvanorix
