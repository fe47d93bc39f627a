/*
 * Finds where a dump's sound is kept and writes it there, by one of two routes chosen by whether
 * the settings name a worker program. With a worker, beforeDump fetches the sound into a temporary
 * file and afterDump copies that into the output folder; without one, afterDump writes it straight
 * from the machine. A failure in beforeDump waits in problem until afterDump reports it, so both
 * must be called on the same object, in that order.
 */
#include "dump/soundKeeper.h"

#include "platform/stagedFile.h"
#include "platform/systemError.h"
#include "platform/temporaryFile.h"
#include "record/dumpPlan.h"
#include "record/pluginKinds.h"
#include "record/soundChoice.h"
#include "record/soundFile.h"
#include "workers/workerPool.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvanorix {

namespace fs = std::filesystem;

soundKeeper::soundKeeper(const dumpSettings& settings, spareWorkers& spares, int program)
    : settings(settings), spares(spares), program(program), bank(settings.programs.size() > 1) {}

// Defined here, where temporaryFile is a complete type, because the header only declares it and
// the unique_ptr needs it whole to delete it.
soundKeeper::~soundKeeper() = default;

std::string keptSoundFile(const dumpSettings& settings) {
    const pluginKind* const kind = kindOf(settings.plugin);
    // More than one program asks for the bank's extension: programs {0, 3} do, {3} alone does not.
    // An unknown plugin kind gives an empty extension, hence no file.
    const std::string extension = kind ? kind->soundExtension(settings.programs.size() > 1) : "";
    if (extension.empty())
        return {};
    return (fs::path(settings.outDirectory) / (settings.outBaseName + extension)).string();
}

std::vector<std::string> filesOfDump(const dumpSettings& settings, const dumpPlan& plan) {
    std::vector<std::string> files = plan.outputFiles(settings);
    if (const std::string sound = keptSoundFile(settings); !sound.empty())
        files.push_back(sound);
    return files;
}

bool soundKeeper::keeps() const {
    return !keptSoundFile(settings).empty();
}

void soundKeeper::beforeDump() {
    if (settings.workerProgram.empty() || !keeps())
        return;
    kept = std::make_unique<temporaryFile>();
    // Returning here leaves problem at its initial text, which afterDump then reports.
    if (!kept->isOpen())
        return;
    // The worker replaces the file with its own, which Windows refuses while it is held open
    // here ("Access denied").
    kept->closeStream();
    problem = spares.saveSound(settings, program, bank, kept->path());
}

std::string soundKeeper::afterDump(machineBody& machine, std::string& error) const {
    const std::string path = keptSoundFile(settings);
    const std::string name = fs::path(path).filename().string();
    if (settings.workerProgram.empty()) {
        error = writeSound(machine, bank, path);
        return path;
    }
    error = problem;
    if (!error.empty())
        return path;
    // Copied through our own writes: the library's copy says "Input/output error" for any
    // write that fails, a full disk too.
    std::ifstream in(kept->path(), std::ios::binary);
    std::ostringstream bytes;
    // Inserting a stream buffer that yields no characters sets the failbit, so an empty copy
    // counts as unreadable too, not just one that would not open.
    if (!(bytes << in.rdbuf())) {
        error = "the worker's copy of it could not be read: " + systemErrorText(errno);
        return path;
    }
    error = writeStaged(settings.outDirectory, name, bytes.str());
    return path;
}

std::string saveSound(machineBody& machine, spareWorkers& spares, const dumpSettings& settings,
                      int program, bool bank, const std::string& path) {
    if (!settings.workerProgram.empty())
        return spares.saveSound(settings, program, bank, path);
    // In this process the machine must first be given the settings' sound; if that is refused, the
    // reason is returned and nothing is written.
    soundChoice chosen;
    const std::string refused = chosen.give(settings, machine);
    return refused.empty() ? writeSound(machine, bank, path) : refused;
}

} // namespace kelvanorix
