// The Sound box without servers: what it says when nothing can show or play, when "Play
// instrument" is offered, and the computer's keys as a piano.

#include "tests/ui/uiTestSupport.h"
#include "ui/computerKeys.h"
#include "ui/soundPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>

namespace kelvanorix {
namespace {

class SoundBox : public testing::FolderWindowTest {
protected:
    std::string status() const { return window.SoundBox->StatusLabel->text().toStdString(); }
};

// The editor is asked of the worker; what it cannot do is said in the box, not in a message box
// that stops the work.
TEST_F(SoundBox, AnEditorThatCannotShowIsSaidSo) {
    unsetenv("DISPLAY");
    load(testing::fixturePath("recorder"));
    window.SoundBox->EditButton->click();
    EXPECT_EQ(status(), "This plugin has no editor of its own.");
    load(testing::fixturePath("withEditor"));
    window.SoundBox->EditButton->click();
    EXPECT_EQ(status().rfind("No display to show the editor on", 0), 0u) << status();
    load(testing::fixturePath("editorCrashes"));
    window.SoundBox->EditButton->click();
    EXPECT_EQ(status().rfind("No display", 0), 0u) << status();
    window.workerProgram.clear();
    load(testing::fixturePath("withEditor"));
    window.SoundBox->EditButton->click();
    EXPECT_EQ(status(), "Editing and playing the plugin need the worker program.");
    EXPECT_TRUE(messages.messages.empty());
}

// "Play instrument" plays the last bank written: offered after a bank, not after WAV files.
TEST_F(SoundBox, PlayInstrumentIsOfferedForTheBankWritten) {
    load(testing::fixturePath("recorder"));
    window.Edit1->setText("0");
    window.Edit2->setText("20");
    if (window.CheckBox1->isChecked())
        window.CheckBox1->click();
    EXPECT_FALSE(window.SoundBox->InstrumentButton->isEnabled());
    for (const bool bank : {true, false}) {
        dialogs.onNextDialog([bank](TForm2& dialog) {
            dialog.Edit1->setText(bank ? "Bank" : "Files");
            (bank ? dialog.RadioButton2 : dialog.RadioButton1)->setChecked(true);
            dialog.Button1->click();
        });
        window.Button1Click();
        EXPECT_EQ(window.SoundBox->InstrumentButton->isEnabled(), bank);
    }
}

TEST(ComputerKeys, TwoRowsAsTrackersMapThem) {
    struct keyCase {
        int key;
        int note;
    };
    for (const keyCase& c :
         {keyCase{Qt::Key_Z, 48}, keyCase{Qt::Key_S, 49}, keyCase{Qt::Key_M, 59},
          keyCase{Qt::Key_Comma, 60}, keyCase{Qt::Key_Q, 60}, keyCase{Qt::Key_2, 61},
          keyCase{Qt::Key_U, 71}, keyCase{Qt::Key_I, 72}, keyCase{Qt::Key_P, 76},
          keyCase{Qt::Key_A, -1}, keyCase{Qt::Key_1, -1}, keyCase{Qt::Key_Space, -1}})
        EXPECT_EQ(noteOfKey(c.key), c.note) << c.key;
}

} // namespace
} // namespace kelvanorix
