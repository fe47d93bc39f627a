#pragma once

#include <string>
#include <vector>

namespace kelvanorix {

// The folders a kind of plugin is installed in, those that exist, in the order hosts look in
// them, each once: every folder the environment variable listVariable lists (separated by
// ':', ';' on Windows), then each of inHome in the user's home folder ("/.vst"), then each of
// elsewhere as it is.
std::vector<std::string> installFolders(const char* listVariable,
                                        const std::vector<std::string>& inHome,
                                        const std::vector<std::string>& elsewhere);

// What of folders (each searched with its subfolders, those this user may not read passed
// over) ends in suffix (".so", ".clap", ".vst3"): files, and folders too (a bundle), whose
// insides are not searched. Sorted within each folder.
std::vector<std::string> pluginFilesIn(const std::vector<std::string>& folders,
                                       const std::string& suffix);

} // namespace kelvanorix
