/*
 * Opens the output dialog modally, lets a queued action fill it in and answer it, and then reads
 * the folder, base name and formats it hands back. The process's working directory is state shared
 * by all of this: a new dialog opens there, and opening a folder in a dialog moves it. The fixture
 * therefore enters a temporary folder before each test and returns afterwards, and a second dialog
 * in the same test starts where the first one left off.
 */
#include "tests/support/testSupport.h"
#include "ui/TForm2.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

// Dialogs opened in a folder of the test with two subfolders, a and b.
class OutputDialog : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(folder.file("a"));
        std::filesystem::create_directory(folder.file("b"));
        // Read before the move, since it is the only record of where to return to.
        previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(folder.path()));
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time that folder is removed.
    void TearDown() override { QDir::setCurrent(previous); }

    // Shows a dialog modally and lets action answer it.
    void show(TForm2& dialog, const std::function<void(TForm2&)>& action) {
        // Queued before exec, which blocks; the action then runs in the dialog's event loop. Each
        // action has to end by closing the dialog, or exec never returns.
        QTimer::singleShot(0, [&dialog, action] { action(dialog); });
        dialog.exec();
    }

    // Matches the full path stored with the item, not the text shown. Returns null when the path
    // is not listed, which callers assert against; the list keeps ownership of the item.
    static QListWidgetItem* itemFor(TForm2& dialog, const std::string& path) {
        for (int i = 0; i < dialog.DirectoryListBox1->count(); ++i) {
            QListWidgetItem* item = dialog.DirectoryListBox1->item(i);
            if (item->data(Qt::UserRole).toString() == QString::fromStdString(path))
                return item;
        }
        return nullptr;
    }

    testing::temporaryFolder folder;
    QString previous;
};

TEST_F(OutputDialog, SaveTakesTheOpenFolderTheTypedNameAndTheFormat) {
    TForm2 dialog(nullptr);
    EXPECT_TRUE(dialog.RadioButton2->isChecked());
    EXPECT_EQ(dialog.windowTitle(), "Select directory");
    show(dialog, [this](TForm2& d) {
        d.openFolder(QString::fromStdString(folder.file("a")));
        // The trailing space is deliberate: the name must come back as typed, not trimmed.
        d.Edit1->setText("My Piano ");
        d.Button1->click();
    });
    EXPECT_EQ(dialog.outDirectory, folder.file("a"));
    EXPECT_EQ(dialog.outBaseName, "My Piano ");
    EXPECT_EQ(dialog.outFormats, std::vector<outputFormat>{outputFormat::soundFont});

    TForm2 next(nullptr); // opens where the last one was left
    EXPECT_EQ(next.openFolder().toStdString(), folder.file("a"));
    show(next, [](TForm2& d) {
        // Replaces the preset choice instead of adding to it, so the answer holds WAV files alone.
        d.offerFormats({outputFormat::wavSeries});
        d.Edit1->setText("x");
        // Nothing else in this action closes the dialog, so show() returns only if Return really
        // saves.
        QTest::keyClick(d.Edit1, Qt::Key_Return); // Enter saves
    });
    EXPECT_EQ(next.outFormats, std::vector<outputFormat>{outputFormat::wavSeries});
    EXPECT_EQ(next.outBaseName, "x");
}

// Each format has its box, and any of them checked together are the formats the dialog
// answers (in the order of the table of formats) and offers again; none checked is refused.
TEST_F(OutputDialog, EveryFormatHasItsBox) {
    using formats = std::vector<outputFormat>;
    // The boxes are pointers to members because each row is applied to a dialog that does not
    // exist yet. The last row clicks Decent Sampler, SFZ and SoundFont in that order, yet expects
    // SoundFont, SFZ, Decent Sampler: the order of clicking must not show in the answer.
    const struct {
        std::vector<QCheckBox * TForm2::*> boxes;
        formats answered;
    } rows[] = {
        {{&TForm2::RadioButton1}, {outputFormat::wavSeries}},
        {{&TForm2::RadioButton2}, {outputFormat::soundFont}},
        {{&TForm2::RadioButton3}, {outputFormat::sfz}},
        {{&TForm2::RadioButton4}, {outputFormat::decentSampler}},
        {{&TForm2::RadioButton4, &TForm2::RadioButton3, &TForm2::RadioButton2},
         {outputFormat::soundFont, outputFormat::sfz, outputFormat::decentSampler}},
    };
    for (const auto& row : rows) {
        TForm2 dialog(nullptr);
        // An empty offer does not leave the dialog without a format; it falls back to SoundFont.
        dialog.offerFormats({});
        EXPECT_EQ(dialog.chosenFormats(), formats{outputFormat::soundFont});
        show(dialog, [&](TForm2& d) {
            // Cleared first because click() toggles: in the rows that name this box, a click on
            // the checked default would switch it off.
            d.RadioButton2->setChecked(false);
            for (QCheckBox* TForm2::*box : row.boxes)
                (d.*box)->click();
            d.openFolder(QString::fromStdString(folder.path()));
            d.Edit1->setText("x");
            d.Button1->click();
        });
        EXPECT_EQ(dialog.outFormats, row.answered);
        // Feeds the answer to a fresh dialog, showing that a set of formats survives the round
        // trip.
        TForm2 again(nullptr);
        again.offerFormats(dialog.outFormats);
        EXPECT_EQ(again.chosenFormats(), row.answered);
    }
    testing::messageRecorder messages;
    TForm2 none(nullptr);
    show(none, [](TForm2& d) {
        d.RadioButton2->setChecked(false);
        d.Edit1->setText("x");
        d.Button1->click();
        // Checked inside the action, while the dialog should still be open; Button2 then cancels
        // so that exec can return.
        EXPECT_TRUE(d.isVisible()) << "saved without a format";
        d.Button2->click();
    });
    // Neither the refused save nor the cancel may let the typed "x" through.
    EXPECT_EQ(none.outBaseName, "");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, "Check at least one output format.");
}

// A path typed into the path box counts without Enter: Save opens it and saves there, or, when
// there is no such folder, says so and waits.
TEST_F(OutputDialog, SaveTakesATypedPathWithoutEnter) {
    TForm2 dialog(nullptr);
    testing::messageRecorder messages;
    show(dialog, [this](TForm2& d) {
        // Gives the dialog a valid open folder, so that silently saving to it in place of the
        // typed path would be noticed.
        d.openFolder(QString::fromStdString(folder.file("a")));
        d.PathEdit->setText(QString::fromStdString(folder.file("missing")));
        d.Edit1->setText("Take");
        d.Button1->click();
        EXPECT_TRUE(d.isVisible()) << "the dialog waits";
        d.PathEdit->setText(QString::fromStdString(folder.file("b")));
        d.Button1->click();
    });
    ASSERT_EQ(messages.messages.size(), 1u);
    // The text searched for stops before the closing quote, so the wording after the path is left
    // free.
    EXPECT_NE(messages.messages[0].first.find("There is no folder \"" + folder.file("missing")),
              std::string::npos)
        << messages.messages[0].first;
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.outDirectory, folder.file("b"));
    EXPECT_EQ(dialog.outBaseName, "Take");
}

TEST_F(OutputDialog, ASingleClickOnlyHighlights) {
    TForm2 dialog(nullptr);
    show(dialog, [this](TForm2& d) {
        QListWidgetItem* b = itemFor(d, folder.file("b"));
        ASSERT_NE(b, nullptr);
        d.DirectoryListBox1->setCurrentItem(b); // highlighted, not opened
        d.Edit1->setText("name");
        d.Button1->click();
    });
    // The highlight on b is ignored: the answer is still the folder SetUp entered. That also
    // leaves the next dialog opening there, where b is listed.
    EXPECT_EQ(dialog.outDirectory, folder.path());

    TForm2 opened(nullptr);
    show(opened, [this](TForm2& d) {
        QListWidgetItem* b = itemFor(d, folder.file("b"));
        ASSERT_NE(b, nullptr);
        // Emits the list's signal directly, standing in for the user's gesture.
        d.DirectoryListBox1->itemActivated(b); // a double click or Enter
        d.Edit1->setText("name");
        d.Button1->click();
    });
    EXPECT_EQ(opened.outDirectory, folder.file("b"));
    EXPECT_EQ(QDir::currentPath().toStdString(), folder.file("b"));
}

TEST_F(OutputDialog, CancelAndTheCloseBox) {
    TForm2 cancelled(nullptr);
    show(cancelled, [this](TForm2& d) {
        d.openFolder(QString::fromStdString(folder.file("a")));
        d.Edit1->setText("kept?");
        d.offerFormats({outputFormat::wavSeries});
        d.Button2->click();
    });
    // The folder was opened and a name typed, but cancelling leaves the answer fields empty;
    // closing the window below must do the same.
    EXPECT_EQ(cancelled.outDirectory, "");
    EXPECT_EQ(cancelled.outBaseName, "");

    TForm2 closed(nullptr);
    show(closed, [](TForm2& d) {
        d.Edit1->setText("kept?");
        d.close();
    });
    EXPECT_EQ(closed.outDirectory, "");
    EXPECT_EQ(closed.outBaseName, "");
}

TEST_F(OutputDialog, TheDriveBoxListsTheRootFirst) {
    TForm2 dialog(nullptr);
    ASSERT_GT(dialog.DriveComboBox1->count(), 0);
    EXPECT_EQ(dialog.DriveComboBox1->itemText(0), "/");
    // Calls the handler with row 0 directly, so the step does not depend on the box's selection
    // changing. The working directory has to follow to the root, and TearDown brings it back.
    dialog.DriveComboBox1Change(0);
    EXPECT_EQ(dialog.openFolder(), "/");
    EXPECT_EQ(QDir::currentPath(), "/");
}

} // namespace
} // namespace kelvanorix
