#pragma once

#include "record/dumpObserver.h"
#include "record/timeLeft.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kelvanorix {

// The command line's side of a dump: written files on standard output, progress and messages
// on standard error, and a clean stop when the process is asked to end (Ctrl+C, SIGTERM,
// SIGHUP) while it lives. The files are listed once the dump has ended (listFiles), since an
// output may take files away again as it finishes (takes that came out alike, the WAV files of
// an archive that holds them): the list names only what is there.
class cliObserver : public dumpObserver {
public:
    // files: where the files written are listed.
    explicit cliObserver(std::FILE* files);
    ~cliObserver() override;
    cliObserver(const cliObserver&) = delete;
    cliObserver& operator=(const cliObserver&) = delete;

    // "recording C-4 v80 (3 of 51), about 20 s left": a line as each recording begins.
    void progress(const dumpProgress& progress) override;
    // Progress lines from here on are another run's, led by lead (the check's "check: ", whose
    // steps are "recording C-4", "playing BASE.sf2"), their time left counted afresh.
    void beginStage(const std::string& lead);
    bool stopRequested() override;
    void fileWritten(const std::string& path) override;
    void fileRemoved(const std::string& path) override;
    // Says each recording's peak, and with --loop auto whether it loops.
    void recorded(const recordingReport& report) override;
    void ended(const dumpTally& tally) override { counts = tally; }

    // One line for the end of a dump, like the window's: "Wrote 13 files to out in 4.2 s; 2
    // clipped, 1 skipped."
    std::string summary(const std::string& folder, double seconds) const;
    // Lists the files written and still there, one a line, in the order they were finished.
    void listFiles() const;

    bool reportLoops = false;
    // With keepsRecordings, every report (without its outline) is kept in recordings, for a
    // manifest; the files taken away again are in removedFiles.
    bool keepsRecordings = false;
    std::vector<recordingReport> recordings;
    std::vector<std::string> removedFiles;
    // The files written and still there, in the order they were finished.
    std::vector<std::string> written;

    // The signal that stopped the dump, or 0.
    int stopSignal() const;

private:
    std::FILE* files;
    int lastIndex = -1;
    int filesWritten = 0;
    dumpTally counts;
    std::string lastProgram; // the one a dump of several programs records now
    std::string lead = "recording ";
    timeLeft left;
};

} // namespace kelvanorix
