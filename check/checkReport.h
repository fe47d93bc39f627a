#pragma once

#include "check/checkResult.h"

#include <string>

namespace kelvanorix {

// The check's report as JSON (BASE.check.json, the layout the report page reads: every figure
// of every note), and its summary for the terminal: a line per criterion and format played,
// how many notes pass, the worst note and its figure.
std::string checkReportJson(const checkResult& result);
std::string checkSummaryText(const checkResult& result);

} // namespace kelvanorix
