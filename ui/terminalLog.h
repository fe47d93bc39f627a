#pragma once

#include <QString>

namespace kelvanorix {

// The window prints nothing the user did not ask for. What libraries, plugins, workers and the
// program's own diagnostic lines print goes to kelvanorix.log in the state folder (the last
// run's kept as kelvanorix.log.old), where it can be read when something went wrong. Verbose
// leaves all of it on the terminal, the diagnostic lines on standard error. Called before
// anything prints: before the application object is made. Answers the log's path, or empty
// when it stays on the terminal (verbose, or a log that cannot be written, whose diagnostic
// lines are then dropped).
QString sendChatterToLog(bool verbose);

} // namespace kelvanorix
