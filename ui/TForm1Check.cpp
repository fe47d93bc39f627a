// The window's check of its last dump against the plugin: the instrument played in the players
// here beside the plugin, note by note, and the report shown.
#include "check/instrumentCheck.h"
#include "platform/paths.h"
#include "platform/userMessage.h"
#include "report/checkPageFile.h"
#include "ui/TForm1.h"
#include "ui/checkReportDialog.h"

#include <QApplication>
#include <QGuiApplication>

namespace kelvanorix {

void TForm1::checkLastDump() {
    if (!lastCheckable || !host)
        return;
    const dumpSettings& settings = *lastCheckable;
    checkResult result;
    std::string error;
    // It records the plugin as a dump does, in the workers kept for it: seconds, not minutes.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setDumping(true);
    const bool checked = checkInstruments(
        *host, spares.get(), settings, {lastPlugin.toStdString(), lastProgram, lastProgramName, {}},
        result, error);
    setDumping(false);
    QGuiApplication::restoreOverrideCursor();
    updateStatus();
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
