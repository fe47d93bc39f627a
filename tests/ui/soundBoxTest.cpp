// The Sound box without servers: what it says when nothing can show or play, when "Play
// instrument" is offered, and the computer's keys as a piano.

#include "tests/support/audioSupport.h"
#include "tests/ui/uiTestSupport.h"
#include "ui/computerKeys.h"
#include "ui/soundPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdlib>
#include <vector>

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

// "Play instrument" plays what any dump made: a bank as it is; WAV files, SFZ and Decent
// Sampler instruments (their release samples too) through a bank of the same recordings, which
// plays in FluidSynth as the SoundFont output's bank of them does.
TEST_F(SoundBox, PlayInstrumentPlaysWhatAnyDumpMade) {
    load(testing::demoPluginPath());
    window.Edit1->setText("200");
    window.Edit2->setText("600");
    if (window.CheckBox1->isChecked())
        window.CheckBox1->click();
    window.CheckBox2->click(); // C3 to E3, every fourth note
    window.ComboBox3->setCurrentIndex(4);
    window.ComboBox4->setCurrentIndex(3);
    window.StepBox->setValue(4);
    window.ReleaseBox->setChecked(true);
    EXPECT_FALSE(window.SoundBox->InstrumentButton->isEnabled());
    const struct {
        outputFormat format;
        const char* name;
        bool ownBank;
    } rows[] = {{outputFormat::soundFont, "Bank", true},
                {outputFormat::wavSeries, "Files", false},
                {outputFormat::sfz, "Sfz", false},
                {outputFormat::decentSampler, "Ds", false}};
    std::vector<double> bankLevels; // the SoundFont output's, held and let go
    for (const auto& row : rows) {
        dialogs.onNextDialog([&row](TForm2& dialog) {
            dialog.Edit1->setText(row.name);
            dialog.offerFormats({row.format});
            dialog.Button1->click();
        });
        window.Button1Click();
        EXPECT_TRUE(window.SoundBox->InstrumentButton->isEnabled()) << row.name;
        const std::string bank = window.SoundBox->offeredInstrument();
        testing::bankPlayer player(bank);
        ASSERT_TRUE(player.loaded) << row.name;
        EXPECT_EQ(bank == folder.file("Bank.sf2"), row.ownBank) << row.name;
        const testing::stereo played = player.play(48, 8820, 127, 0, 22050);
        const std::vector<double> levels = {testing::levelDb(played, 441, 4410),
                                            testing::levelDb(played, 8820, 4410),
                                            testing::levelDb(played, 13230, 4410)};
        EXPECT_GT(levels[0], -40.0) << row.name;
        if (row.ownBank)
            bankLevels = levels;
        for (std::size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR(levels[i], bankLevels[i], 0.5) << row.name << " part " << i;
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
