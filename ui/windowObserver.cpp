/*
 * Turns the callbacks of a running dump or check into updates of the bar, status line and strip,
 * and collects messages and file paths in public vectors for the window. progress and
 * stopRequested both pass through handleEvents, where a click can change the flag that stopAsked
 * refers to.
 */
#include "ui/windowObserver.h"

#include "ui/keyboardStrip.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace kelvanorix {

windowObserver::windowObserver(QProgressBar& bar, QLabel& status, keyboardStrip& strip,
                               const bool& stopAsked, stage what)
    : bar(bar), status(status), strip(strip), stopAsked(stopAsked), what(what) {
    sinceEvents.start();
}

void windowObserver::progress(const dumpProgress& p) {
    // Adding 0.5 makes the cast round to nearest: 0.0126 of a maximum of 1000 gives 13, not 12.
    bar.setValue(static_cast<int>(p.fraction() * bar.maximum() + 0.5));
    const std::string remaining = left.text(p);
    // At index == count no item is in hand, so the last text stays.
    if (p.index < p.count)
        status.setText(
            QString(what == stage::check ? "Checking: %1 (%2 of %3)%4…"
                                         : "Recording %1 (%2 of %3)%4…")
                .arg(QString::fromStdString(p.label))
                .arg(p.index + 1)
                .arg(p.count)
                .arg(remaining.empty() ? QString() : QString::fromStdString(", " + remaining)));
    handleEvents();
}

bool windowObserver::stopRequested() {
    // Events come first so that a Stop clicked just now already counts in this answer.
    handleEvents();
    return stopAsked;
}

void windowObserver::message(const std::string& text) {
    messages.push_back(text);
    dumpObserver::message(text);
}

void windowObserver::fileRemoved(const std::string& path) {
    std::erase(files, path);
}

void windowObserver::recorded(const recordingReport& report) {
    strip.showRecording(report);
}

void windowObserver::ended(const dumpTally& tally) {
    strip.applyBankGain(tally.bankGainDb);
}

void windowObserver::handleEvents() {
    if (sinceEvents.elapsed() < 40)
        return;
    QCoreApplication::processEvents();
    // Restarted after the handlers, so their own time does not shorten the next 40 ms.
    sinceEvents.restart();
}

} // namespace kelvanorix
