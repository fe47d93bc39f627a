#pragma once

// Free of Qt, so that a front end built without it (the Windows cross build) can name the page
// it does not write.

#include <string>

namespace kelvanorix {

// The check's page for people: BASE.check.html beside the report BASE.check.json, with its
// pictures in the folder BASE.check/ (one PNG a test note and plot). Plain HTML: no scripts,
// nothing fetched from elsewhere, every picture by a relative path.
//
// Reads the report first and writes nothing when it cannot be read; then writes the pictures,
// each staged, and the page last, staged, so that a page is there only once everything it
// shows is. Answers an empty text, or why not (the file and the system's reason, or the field
// of the report that is missing or wrong). Makes Qt's Gui application itself, on the offscreen
// platform, when the program has none (call it then from the main thread); in a program with a
// QGuiApplication or QApplication, call it from the thread that runs it.
std::string writeCheckPage(const std::string& reportJsonPath);

// Where writeCheckPage puts the page of the report at reportJsonPath: "DIR/BASE.check.html"
// for "DIR/BASE.check.json".
std::string checkPagePath(const std::string& reportJsonPath);

} // namespace kelvanorix
