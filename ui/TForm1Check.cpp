// The window's check of its last dump against the plugin: the instrument played in the players
// here beside the plugin, note by note, and the report shown.
#include "check/instrumentCheck.h"
#include "platform/paths.h"
#include "platform/userMessage.h"
#include "report/checkPageFile.h"
#include "ui/TForm1.h"
#include "ui/checkReportDialog.h"
#include "ui/windowObserver.h"

#include <QLabel>
#include <QPushButton>

namespace kelvanorix {

void TForm1::checkLastDump() {
    if (!lastCheckable || !host || dumpRunning)
        return;
    const dumpSettings settings = *lastCheckable;
    checkResult result;
    std::string error;
    // It records the plugin as a dump does, in the workers kept for it, and keeps the window
    // painting as a dump does: Stop (or Escape, or closing the window) ends it.
    setDumping(true);
    CheckButton->setEnabled(false);
    windowObserver observer(*ProgressBar1, *Label7, *Strip, stopAsked,
                            windowObserver::stage::check);
    const bool checked = checkInstruments(
        *host, spares.get(), settings, {lastPlugin.toStdString(), lastProgram, lastProgramName, {}},
        observer, result, error);
    setDumping(false);
    CheckButton->setEnabled(true);
    updateStatus();
    if (closeAfterDump) {
        closeAfterDump = false;
        close();
        return;
    }
    if (result.stopped) {
        Label7->setText("The check was stopped.");
        return;
    }
    if (!checked) {
        userMessage("The check failed: " + error + ".", "Kelvanorix");
        return;
    }
    const std::string report =
        joinPath(settings.outDirectory, settings.outBaseName + ".check.json");
    if (const std::string why = writeCheckPage(report); !why.empty())
        userMessage("The check's page cannot be written: " + why + ".", "Kelvanorix");
    showCheckReport(this, report);
}

} // namespace kelvanorix
