#pragma once

#include "report/checkReport.h"

#include <string>
#include <vector>

namespace kelvanorix {

// The summary of a check, one row a criterion and format, as the page and the window show it.
struct checkSummaryRow {
    enum class state { passed, failed, unchecked };
    std::string criterion, format;
    std::string passes; // "16 of 17"
    std::string worst;  // "C#4 v127: 4.2 cents (tolerance 3)", or "none checked"
    state verdict = state::unchecked;
};
std::vector<checkSummaryRow> summaryRows(const checkReport& report);

// "C-4 (key 60) sf2, root": a test note's heading.
std::string noteHeading(const checkNote& note);

} // namespace kelvanorix
