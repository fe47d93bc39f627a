#include "report/checkSummary.h"

#include <QString>
#include <cmath>

namespace kelvanorix {

namespace {

std::string figure(double value) {
    return QString::number(value, 'f', std::abs(value) >= 100 ? 0 : 2).toStdString();
}

std::string withUnit(double value, const std::string& unit) {
    return unit.empty() ? figure(value) : figure(value) + " " + unit;
}

// A release's tolerance is a factor of the plugin's time and some slack, both ways; a note
// that stops sounding has none.
std::string toleranceText(const checkCriterion& each, std::optional<double> releaseSlack) {
    if (!each.tolerance || each.criterion == "stopsSounding")
        return {};
    if (each.criterion.starts_with("release"))
        return " (tolerance " + QString::number(*each.tolerance).toStdString() +
               " times the other" +
               (releaseSlack ? " + " + QString::number(*releaseSlack).toStdString() + " s" : "") +
               ", both ways)";
    return " (tolerance " + withUnit(*each.tolerance, each.unit) + ")";
}

} // namespace

std::vector<checkSummaryRow> summaryRows(const checkReport& report) {
    std::vector<checkSummaryRow> rows;
    for (const checkCriterion& each : report.criteria) {
        checkSummaryRow row{each.criterion, each.format,
                            std::to_string(each.passed) + " of " + std::to_string(each.checked),
                            "none checked", checkSummaryRow::state::unchecked};
        if (each.checked > 0)
            row.verdict = each.passed >= each.checked ? checkSummaryRow::state::passed
                                                      : checkSummaryRow::state::failed;
        if (each.criterion == "stopsSounding" && each.checked > 0 && each.passed == each.checked) {
            // Where a note stopped is its figure; a note that never stopped has none.
            row.worst = "none stops while the plugin sounds";
        } else if (each.worst) {
            const std::optional<checkUnreached>& never = each.worst->unreached;
            row.worst =
                each.worst->note +
                // As on the terminal: a figure of no one velocity (a pitch, a release) names none.
                (each.worst->velocity > 0 ? " v" + std::to_string(each.worst->velocity) : "") +
                ": " +
                (never ? "the " + never->side + " never fell " +
                             QString::number(never->fallDb, 'f', 0).toStdString() + " dB within " +
                             QString::number(never->withinSeconds, 'f', 1).toStdString() + " s"
                       : withUnit(each.worst->value.value_or(0.0), each.unit));
            row.worst += toleranceText(each, report.releaseSlackSeconds);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string noteHeading(const checkNote& note) {
    return note.note + " (key " + std::to_string(note.key) + ") " + note.format +
           (note.root ? ", root" : "");
}

} // namespace kelvanorix
