// The window's check report: the sample report's notes listed and their plots painted.

#include "ui/checkReportDialog.h"
#include "report/checkPlots.h"
#include "tests/report/plotPixels.h"
#include "tests/support/testSupport.h"

#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

using testing::pixelsOf;

// The recorder collects the messages shown, so a report that opens cleanly must return a dialog
// and leave the recorder empty.
TEST(CheckReportDialog, ListsTheNotesAndPaintsTheirPlots) {
    testing::messageRecorder messages;
    checkReportDialog* dialog = showCheckReport(nullptr, KELVANORIX_SAMPLE_CHECK);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dialog->windowTitle(), "Check report");
    // The label must hold the name's & and < as they are, not as HTML entities.
    EXPECT_TRUE(dialog->heading->text().contains("Pads & <Strings>"));
    ASSERT_EQ(dialog->notes->count(), 2);
    EXPECT_EQ(dialog->notes->item(0)->text(), "C-4 (key 60) sf2, root");
    EXPECT_EQ(dialog->notes->item(1)->text(), "E-4 (key 64) sfz");
    ASSERT_EQ(dialog->summary->rowCount(), 3);
    EXPECT_EQ(dialog->summary->item(1, 0)->text(), "brightness");
    EXPECT_EQ(dialog->summary->item(1, 2)->text(), "0 of 1");
    EXPECT_EQ(dialog->summary->item(2, 3)->text(), "none checked");

    // The plots follow the current row, so each note is selected before its picture is grabbed.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        dialog->notes->setCurrentRow(row);
        const QImage plots = dialog->plots->grab().toImage();
        ASSERT_FALSE(plots.isNull());
        // The page's plots, each with both curves, two to a row: the looped note's five (its
        // wave at the wrap too), the other's four.
        const int count = row == 0 ? 5 : 4;
        // The row count rounds up: five plots give (5 + 1) / 2 = 3 rows, four give 5 / 2 = 2.
        const int width = plots.width() / 2, height = plots.height() / ((count + 1) / 2);
        for (int cell = 0; cell < count; ++cell) {
            // Cells run left to right, then down: cell 3 is column 1, row 1.
            const QImage part = plots.copy((cell % 2) * width, (cell / 2) * height, width, height);
            EXPECT_GT(pixelsOf(part, pluginColour), 50) << cell;
            EXPECT_GT(pixelsOf(part, instrumentColour), 50) << cell;
        }
        // The sixth cell, column 1 of row 2, exists only in the three-row grid; with four plots
        // this rectangle lies below the picture, hence the condition on the check.
        const QImage emptyCell = plots.copy(width, 2 * height, width, height);
        if (count == 5)
            EXPECT_EQ(pixelsOf(emptyCell, pluginColour), 0) << "nothing beside the fifth";
    }
    dialog->close();
}

TEST(CheckReportDialog, TellsWhyAReportCannotBeShown) {
    testing::messageRecorder messages;
    const testing::temporaryFolder folder;
    // The file is valid JSON with a version but no instrument, so the failure comes from the
    // missing field, not from parsing.
    const std::string report = folder.write("Pad.check.json", "{\"version\": 1}");
    EXPECT_EQ(showCheckReport(nullptr, report), nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first,
              "The check's report cannot be shown: " + report + ": instrument: missing");
    EXPECT_EQ(messages.messages[0].second, "Check report");
}

} // namespace
} // namespace kelvanorix
