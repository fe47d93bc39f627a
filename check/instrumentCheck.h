#pragma once

#include "check/checkResult.h"
#include "record/dumpSettings.h"

#include <string>

namespace kelvanorix {

class dumpObserver;
class machineHost;
class spareWorkers;

// What names the instruments checked, as the dump that made them named them.
struct checkedDump {
    std::string plugin; // as the user named it
    int program = -1;
    std::string programName;
    std::string sfizz; // sfizz_render, which plays SFZ files; empty: the first on the PATH
};

// Checks the instruments a dump of settings wrote (BASE.sf2, BASE.sfz, ... in its folder)
// against the plugin loaded in slot 0 of host (or in the workers spares keeps), at the keys it
// recorded and those between them; formats without a player here are skipped with a reason.
// The JSON report goes to BASE.check.json beside them. false, with error set, when the plugin
// could not be recorded, no format could be played, or the report could not be written.
//
// observer hears how far it is, on the calling thread, as a dump's observer does: "recording
// C-4" for each test key (index of count), then "playing BASE.sf2" for each format; it is asked
// between blocks and between notes whether to stop. A check stopped answers false with
// result.stopped and writes no report (an earlier one stays as it was); the instrument files
// are only ever read.
bool checkInstruments(machineHost& host, spareWorkers* spares, const dumpSettings& settings,
                      const checkedDump& made, dumpObserver& observer, checkResult& result,
                      std::string& error);

// The notes a dump of settings records: the start note, every noteStep-th after it, the end.
std::vector<int> recordedRoots(const dumpSettings& settings);

} // namespace kelvanorix
