#pragma once

#include "report/checkPageFile.h"
#include "report/checkPlots.h"
#include "report/checkReport.h"

#include <QImage>
#include <string>

namespace kelvanorix {

// The note's plot, painted at the page's size.
QImage notePlotImage(const checkNote& note, notePlot plot);

// The page's HTML, its pictures named folder/FILE.png for each plot (pictureName).
std::string checkPageHtml(const checkReport& report, const std::string& folder);
// "03-sfz-60-level-tap.png": the picture of the index-th note of the report.
std::string pictureName(const checkNote& note, std::size_t index, notePlot plot);

} // namespace kelvanorix
