#pragma once

#include "report/checkPlots.h"
#include "report/checkReport.h"

#include <QImage>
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

// The note's plot, painted at the page's size.
QImage notePlotImage(const checkNote& note, notePlot plot);

// The page's HTML, its pictures named folder/FILE.png for each plot (pictureName).
std::string checkPageHtml(const checkReport& report, const std::string& folder);
// "03-sfz-60-level-tap.png": the picture of the index-th note of the report.
std::string pictureName(const checkNote& note, std::size_t index, notePlot plot);

} // namespace kelvanorix
