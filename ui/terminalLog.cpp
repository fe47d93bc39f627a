/*
 * Picks where diagnostic lines and the standard streams go, falling back to no diagnostics when
 * the log cannot be set up.
 */
#include "ui/terminalLog.h"

#include "platform/diagnostics.h"
#include "platform/standardOutput.h"
#include "ui/userFolders.h"

#include <QFile>
#include <cstdio>

namespace kelvanorix {

QString sendChatterToLog(bool verbose) {
    if (verbose) {
        setDiagnosticStream(stderr);
        return {};
    }
    const QString folder = stateFolder();
    const QString log = folder + "/kelvanorix.log";
    if (makeFolder(folder)) {
        // QFile::rename does not overwrite, so the older log has to go first.
        QFile::remove(log + ".old");
        QFile::rename(log, log + ".old");
        if (sendStandardStreamsTo(QFile::encodeName(log).toStdString()).empty()) {
            // Line buffering gets each finished line into the log even if the program crashes
            // later.
            std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
            setDiagnosticStream(stdout);
            return log;
        }
    }
    setDiagnosticStream(nullptr);
    return {};
}

} // namespace kelvanorix
