#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanorix {

// One plugin of a module that holds several (a CLAP factory's plugins, a VST3 factory's audio
// classes), as the module describes it without making it.
struct modulePlugin {
    std::string id; // what names it for good: a CLAP plugin id, a VST3 class ID
    std::string name;
    bool instrument = false;
};

// Which of a module's plugins id names: the one whose id it is, else the one whose name it is
// (without regard to case); with id empty, the module's one instrument, or its first plugin
// when it holds no instrument (so that loading it says it is none). Null, with why for the
// user, when id names none of them, when the module holds several instruments and id is empty
// (why lists them, to be named with --id), or when it holds no plugin at all.
const modulePlugin* chosenPlugin(const std::vector<modulePlugin>& plugins, const std::string& id,
                                 std::string& why);

// What a module of plugins is, as a library is probed: 0 none, 1 it holds an instrument,
// 2 only effects.
int moduleKind(const std::vector<modulePlugin>& plugins);

// A module's plugin as text: its file, then '#' and the plugin's id when it has one.
std::string moduleText(const std::string& file, const std::string& id);
// The file and id of text, as moduleText writes them: the whole text is the file when isFile
// takes it, else what comes before its last '#' (the id after it). False when neither is a file
// isFile takes.
bool splitModuleText(const std::string& text, bool (*isFile)(const std::string&), std::string& file,
                     std::string& id);

// A number for a plugin named by a text id, where a sound's file must tell whose it is
// (soundState::pluginId): FNV-1a of the id, the same in every process and build.
std::int32_t idNumber(const std::string& id);

} // namespace kelvanorix
