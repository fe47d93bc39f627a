#pragma once

#include "record/dumpSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

class dumpPlan;
class machineBody;
class spareWorkers;
class temporaryFile;

// Keeps the sound a dump records as a preset file beside what it writes, BASE.fxp (BASE.fxb
// for several programs), so the same sound can be sampled again. A plugin computed in workers
// is asked for it before the dump, into a file of ours (the dump's workers are then busy); the
// plugin of this process after it. The file appears only once the dump has written its own.
// The file a dump of settings keeps its sound in, with its folder; empty when it keeps none.
std::string keptSoundFile(const dumpSettings& settings);
// Every file a dump of settings by plan writes, the sound it keeps beside them too: what a
// front end checks before the dump would replace anything.
std::vector<std::string> filesOfDump(const dumpSettings& settings, const dumpPlan& plan);

class soundKeeper {
public:
    // program: the one a dump of the current program records (-1 for several, or none).
    soundKeeper(const dumpSettings& settings, spareWorkers& spares, int program);
    ~soundKeeper();
    soundKeeper(const soundKeeper&) = delete;
    soundKeeper& operator=(const soundKeeper&) = delete;

    // Whether there is a sound to keep: an LV2 plugin's programs are its presets, which its
    // bundle keeps, and it gives no bank of them.
    bool keeps() const;
    void beforeDump();
    // Writes the file; answers its path, and in error why it could not be written (empty when
    // it was).
    std::string afterDump(machineBody& machine, std::string& error) const;

private:
    const dumpSettings& settings;
    spareWorkers& spares;
    int program;
    bool bank;
    std::unique_ptr<temporaryFile> kept;
    std::string problem = "no temporary file could be made";
};

// Writes the sound machine's plugin makes with the sound of settings (its preset file and
// values), set to program (-1: as it is), as a preset file at path: the program's, or with bank
// every program's. The workers' plugin when settings name a worker, else machine's own. Empty
// when it is written, else why not.
std::string saveSound(machineBody& machine, spareWorkers& spares, const dumpSettings& settings,
                      int program, bool bank, const std::string& path);

} // namespace kelvanorix
