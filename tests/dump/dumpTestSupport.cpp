/*
 * Lists what a dump left in the test's folder, for comparison with an expected list.
 */
#include "tests/dump/dumpTestSupport.h"

#include <algorithm>
#include <filesystem>

namespace kelvanorix::testing {

std::vector<std::string> DumpTest::filesInFolder() const {
    std::vector<std::string> names;
    // Not recursive: a subfolder gives its own name only.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // Iteration order is unspecified; expected lists are in byte order, so "Piano_C#3.wav"
    // precedes "Piano_C-3.wav".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kelvanorix::testing
