#pragma once

#include <QString>

namespace kelvanorix {

// Where the window keeps what is the user's: the log of what libraries and plugins print
// ($XDG_STATE_HOME/kelvanorix, ~/.local/state/kelvanorix; Kelvanorix in the local application
// data on Windows), and where dumps go unless the user chooses otherwise (Kelvanorix in the
// user's music folder, $XDG_MUSIC_DIR as the desktop names it). Neither is made here.
QString stateFolder();
QString defaultOutputFolder();

// Makes folder where it is missing; answers whether it is there now.
bool makeFolder(const QString& folder);

} // namespace kelvanorix
