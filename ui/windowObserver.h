#pragma once

#include "record/dumpObserver.h"
#include "record/timeLeft.h"

#include <QElapsedTimer>
#include <QString>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;

namespace kelvanorix {

class keyboardStrip;

// Tells the window how a dump or a check goes, and keeps it painting: events are handled a few
// times a second from inside it, on the thread that calls the plugin, and the window's Stop is
// read there. It keeps what the finished dump says: the files it wrote and what it said (the
// notes cut, clipped, skipped). The status line reads "Recording C-4 v80 (3 of 51), about 20 s
// left…" for a dump; a check, which records in dumps of its own, leads with "Checking: ".
class windowObserver : public dumpObserver {
public:
    enum class stage { dump, check };
    windowObserver(QProgressBar& bar, QLabel& status, keyboardStrip& strip, const bool& stopAsked,
                   stage what = stage::dump);

    void progress(const dumpProgress& p) override;
    bool stopRequested() override;
    void message(const std::string& text) override;
    // Worth a line in the summary, not a box to close after every dump.
    void remark(const std::string& text) override { messages.push_back(text); }
    void fileWritten(const std::string& path) override { files.push_back(path); }
    void fileRemoved(const std::string& path) override;
    void recorded(const recordingReport& report) override;
    void ended(const dumpTally& tally) override;

    std::vector<std::string> files;
    std::vector<std::string> messages; // what the dump said: the notes cut, clipped, skipped

private:
    void handleEvents();

    QProgressBar& bar;
    QLabel& status;
    keyboardStrip& strip;
    const bool& stopAsked;
    stage what;
    QElapsedTimer sinceEvents;
    timeLeft left;
};

} // namespace kelvanorix
