#pragma once

#include "dump/dumpObserver.h"

#include <atomic>

namespace kelvanorix {

// The command line's side of a dump: written files on standard output, progress and messages
// on standard error, and a stop when the user presses Ctrl+C.
class cliObserver : public dumpObserver {
public:
    cliObserver();
    ~cliObserver() override;
    cliObserver(const cliObserver&) = delete;
    cliObserver& operator=(const cliObserver&) = delete;

    void progress(const dumpProgress& progress) override;
    bool stopRequested() override;
    void fileWritten(const std::string& path) override;

private:
    int lastNote = -1;
};

} // namespace kelvanorix
