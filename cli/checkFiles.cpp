/*
 * Gathers a folder's instrument files, has them compared with one another, and turns the outcome
 * into printed lines and an exit code.
 */
#include "cli/checkFiles.h"

#include "formatcheck/structureCheck.h"
#include "platform/userMessage.h"

namespace kelvanorix {

int checkFiles(const std::string& folder, const std::string& baseName, std::FILE* out) {
    const std::vector<std::string> files = instrumentFilesIn(folder, baseName);
    // Answered with 2 rather than 1, so a script can tell a wrong folder from files that differ.
    if (files.empty()) {
        userMessage("The folder \"" + folder + "\" holds no instrument file" +
                        (baseName.empty() ? "" : " named " + baseName) + " to check.",
                    "Error");
        return 2;
    }
    const std::vector<structureProblem> problems = checkInstrumentFiles(files);
    // An empty zone drops its field and colon, leaving "FORMAT FILE: PROBLEM".
    for (const structureProblem& p : problems)
        std::fprintf(out, "%s %s: %s%s%s\n", p.format.c_str(), p.file.c_str(), p.zone.c_str(),
                     p.zone.empty() ? "" : ": ", p.problem.c_str());
    if (problems.empty())
        std::fprintf(out, "%zu instrument files hold the same zones\n", files.size());
    return problems.empty() ? 0 : 1;
}

} // namespace kelvanorix
