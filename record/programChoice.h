#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

class machineBody;

// The program a user means, or why it cannot be told.
struct programChoice {
    int program = -1;
    std::string error; // empty when program is the one meant
};

// A name as a comparison without regard to case sees it (ASCII letters lowered), as file systems
// that ignore case (Windows, macOS, exFAT) and users typing a program's name do.
std::string foldedName(std::string_view name);

// A program as the user reads it: "program 2834: Tubular Pad", or "program 7" without a name.
std::string programLabel(int number, const std::string& name);

// The names of a plugin's programs, by number, without the blanks some plugins pad them with.
std::vector<std::string> programNamesOf(const machineBody& machine);
// The base name offered for a bank of several programs of machine, the first of them first:
// the plugin's name, made safe ("Kelvanorix bank" for a plugin without one).
std::string bankBaseName(const machineBody& machine, int first);
// The base name offered for program of machine: its name, made safe; where that name says
// nothing of the sound ("Default", "Init", none), the plugin's name too ("Nekobi", or
// "Nekobi - Default" when the plugin has other programs), so that two plugins' dumps into one
// folder do not share names.
std::string programBaseName(const machineBody& machine, int program);
// Whether a program's name says nothing of its sound: none, "Default", "Init" and the like.
bool genericProgramName(const std::string& name);

// The program text names among names: its number; or its name, compared without regard to
// case, exactly or by a start that only one program has. A name several programs have or
// start with, and a name no program has, are errors that list the programs it could mean.
// Plugins renumber their programs (amsynth's user bank moves every number), so a name is the
// steadier choice.
programChoice findProgram(const std::string& text, const std::vector<std::string>& names);

} // namespace kelvanorix
