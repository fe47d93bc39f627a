#include "ui/userFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace kelvanorix {

QString stateFolder() {
#ifdef _WIN32
    // The user's local application data, named without the application object, which does not
    // exist yet when the log is opened.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Kelvanorix";
#else
    // Qt names no state folder before 6.7: the XDG rule, as the desktop has it.
    const QString set = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(set) ? set : QDir::homePath() + "/.local/state";
    return base + "/kelvanorix";
#endif
}

QString defaultOutputFolder() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QDir::homePath();
    return QDir(music).absoluteFilePath("Kelvanorix");
}

bool makeFolder(const QString& folder) {
    return !folder.isEmpty() && QDir().mkpath(folder);
}

} // namespace kelvanorix
