/*
 * Shows a check's report as a heading, a shaded table of verdicts, a list of test notes and the
 * plots of the note picked in that list. The report is read from disk first, and the dialog then
 * keeps its own copy in shown. The plot widget holds a bare pointer into that copy's notes, set
 * whenever the list's current row changes, so shown must not be replaced while the pointer is set.
 */
#include "ui/checkReportDialog.h"

#include "platform/userMessage.h"
#include "report/checkPlots.h"
#include "report/checkSummary.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvanorix {

class checkReportDialog::view : public QWidget {
public:
    explicit view(QWidget* parent) : QWidget(parent) {}
    const checkNote* note = nullptr;
    QSize sizeHint() const override { return {plotWidth, plotHeight * 2}; }

protected:
    // The note's plots, as the page has them, in a grid two wide.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (note == nullptr)
            return;
        // The plots are worked out afresh at each paint. Rounding up gives three plots two rows,
        // (3 + 1) / 2 = 2, and std::max keeps an empty list from dividing by zero.
        const std::vector<notePlot> plots = plotsOf(*note);
        const int rows = static_cast<int>((plots.size() + 1) / 2);
        const int width = rect().width() / 2, height = rect().height() / std::max(rows, 1);
        for (std::size_t i = 0; i < plots.size(); ++i) {
            // Filled left to right, then down: i = 3 gives column 3 % 2 = 1 and row 3 / 2 = 1, the
            // lower right cell.
            const QRect area(static_cast<int>(i % 2) * width, static_cast<int>(i / 2) * height,
                             width, height);
            paintNotePlot(painter, area.adjusted(2, 2, -2, -2), *note, plots[i]);
        }
    }
};

checkReportDialog::checkReportDialog(QWidget* owner)
    : QDialog(owner), heading(new QLabel(this)), summary(new QTableWidget(this)),
      notes(new QListWidget(this)), picture(new view(this)) {
    setObjectName("checkReportDialog");
    setWindowTitle("Check report");
    heading->setObjectName("heading");
    heading->setWordWrap(true);
    summary->setObjectName("summary");
    summary->setColumnCount(4);
    summary->setHorizontalHeaderLabels({"Criterion", "Format", "Passed", "Worst note"});
    summary->horizontalHeader()->setStretchLastSection(true);
    summary->verticalHeader()->hide();
    summary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    notes->setObjectName("notes");
    // The same widget under two types: view is a private class, so the public plots offers it as a
    // plain QWidget.
    plots = picture;
    plots->setObjectName("plots");
    plots->setMinimumSize(480, 320);

    auto* below = new QSplitter(this);
    below->addWidget(notes);
    below->addWidget(plots);
    below->setStretchFactor(1, 1);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(heading);
    whole->addWidget(summary);
    whole->addWidget(below, 1);

    // A row of -1 means nothing is current; that clears the pointer and leaves the view white.
    connect(notes, &QListWidget::currentRowChanged, this, [this](int row) {
        picture->note = row >= 0 && static_cast<std::size_t>(row) < shown.notes.size()
                            ? &shown.notes[static_cast<std::size_t>(row)]
                            : nullptr;
        picture->update();
    });
}

void checkReportDialog::show(const checkReport& report) {
    // Dropped before shown is assigned, which may free the notes it points into. The list is
    // cleared while the old report is still in place, so a row change signalled meanwhile is
    // looked up in the report it belongs to.
    picture->note = nullptr;
    notes->clear();
    shown = report;
    QString title = QString::fromStdString(shown.instrument + " against " + shown.plugin);
    if (shown.program)
        title += QString(", program %1").arg(*shown.program);
    if (!shown.programName.empty())
        title += " " + QString::fromStdString(shown.programName);
    heading->setText(title);

    const std::vector<checkSummaryRow> rows = summaryRows(shown);
    summary->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QColor shade =
            rows[i].verdict == checkSummaryRow::state::passed   ? QColor(215, 240, 210)
            : rows[i].verdict == checkSummaryRow::state::failed ? QColor(247, 207, 204)
                                                                : QColor(238, 238, 238);
        const std::string cells[] = {rows[i].criterion, rows[i].format, rows[i].passes,
                                     rows[i].worst};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[column]));
            item->setBackground(shade);
            // The table takes ownership of the item and deletes the one it replaces, so showing
            // another report needs no clean-up here.
            summary->setItem(static_cast<int>(i), column, item);
        }
    }
    summary->resizeColumnsToContents();
    // As tall as its rows, the plots taking the rest.
    summary->setMaximumHeight(summary->horizontalHeader()->height() +
                              summary->verticalHeader()->length() + 2 * summary->frameWidth() + 2);

    for (const checkNote& note : shown.notes)
        notes->addItem(QString::fromStdString(noteHeading(note)));
    // Choosing the first row fires the connection made in the constructor, which gives the view
    // its note, so shown must be filled by now.
    if (!shown.notes.empty())
        notes->setCurrentRow(0);
    // Qualified because show(report) hides the base class's show().
    QDialog::show();
    raise();
}

checkReportDialog* showCheckReport(QWidget* owner, const std::string& reportJsonPath) {
    const checkReportReading reading = readCheckReport(reportJsonPath);
    if (!reading.error.empty()) {
        userMessage("The check's report cannot be shown: " + reading.error, "Check report");
        return nullptr;
    }
    auto* dialog = new checkReportDialog(owner);
    // Closing the dialog deletes it, so the pointer returned below is good only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show(reading.report);
    return dialog;
}

} // namespace kelvanorix
