#pragma once

#include <string>
#include <vector>

namespace kelvanorix {

// Writes the Bitwig multisample archive path: a ZIP archive (ZIP64 where it must be) holding
// multisample.xml, whose text is xml, and each of files under its own name, all at its root and
// stored, not compressed, so that a player can stream the samples from it. It is staged: the
// archive is there, complete, under its name, or not at all. Empty when written, else why not.
std::string writeMultisampleArchive(const std::string& path, const std::string& xml,
                                    const std::vector<std::string>& files);

} // namespace kelvanorix
