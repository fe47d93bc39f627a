#pragma once

#include "report/checkReport.h"

#include <QDialog>
#include <string>

class QListWidget;
class QTableWidget;
class QLabel;

namespace kelvanorix {

// "Check report": a check's summary, its test notes in a list and the plots of the note chosen
// there, painted as the page's pictures are (report/checkPlots).
class checkReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit checkReportDialog(QWidget* owner);

    void show(const checkReport& report);

    QLabel* heading;       // "Pad.sf2 against amsynth_vst.so, program 3 Pad"
    QTableWidget* summary; // a row a criterion and format, coloured by its verdict
    QListWidget* notes;    // the test notes; choosing one shows its plots
    QWidget* plots;        // the chosen note's four plots

private:
    class view;
    view* picture;
    checkReport shown;
};

// Reads the report at path and shows it in a dialog of owner's, or tells the user why it
// cannot be read. Answers the dialog, or nullptr.
checkReportDialog* showCheckReport(QWidget* owner, const std::string& reportJsonPath);

} // namespace kelvanorix
