#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvanorix {

// A job file could not be read, or says something a catalogue cannot do; what() says which.
class jobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One plugin of a catalogue: what to load, the name its folder and its manifest lines take,
// and what of it to record: programs (a list as --programs takes it, "all" by default), or
// sound files instead.
struct jobPlugin {
    std::string plugin; // a path (made absolute) or an LV2 URI, as dump takes it
    std::string name;   // the folder under the output root
    std::string programs = "all";
    std::vector<std::string> sounds;  // absolute paths; when given, no programs
    std::vector<std::string> options; // dump's options, the job's then the plugin's own
};

// A catalogue job, read from a JSON file:
//
//   {
//     "output": "catalogue",
//     "options": {"from": "C2", "to": "C6", "step": 4, "velocity-layers": 3, "format": "wav"},
//     "plugins": [
//       {"plugin": "/usr/lib/vst/amsynth_vst.so", "name": "amsynth", "programs": "0-127"},
//       {"plugin": "urn:zyn", "sounds": ["pads/warm.fxp"], "options": {"loop": "auto"}}
//     ]
//   }
//
// Paths are taken from the job file's folder. "options" are dump's, named without their
// dashes: a string or a number is the option's value, true gives a flag, false leaves it out.
// The options that say what a unit is and where it goes (the plugin, program, programs, sound,
// out, name, manifest, jobs) are the job's to set and refused there.
struct catalogueJob {
    std::string path; // of the job file
    std::string root; // the output root, absolute
    std::vector<jobPlugin> plugins;
};

// The most bytes a name of a file or folder may have on the file systems a catalogue is kept on.
constexpr std::size_t longestName = 255;

// Why name cannot be one name in the output root, with added bytes after it (a unit's files
// add their endings to its name): "holds a character ...", "is 256 bytes long ...", or nothing
// when it can.
std::string nameRefusal(const std::string& name, std::size_t added = 0);

// Reads and checks the job file at path.
catalogueJob readCatalogueJob(const std::string& path);

} // namespace kelvanorix
