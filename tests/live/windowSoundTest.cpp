// The window's Sound box with real servers: the sound made in a plugin's editor is what the
// window dumps, and the computer's keys play the plugin live.

#include "live/bankPlayer.h"
#include "platform/childProcess.h"
#include "tests/live/liveTestEnvironment.h"
#include "tests/live/xScreen.h"
#include "tests/support/audioSupport.h"
#include "tests/ui/uiTestSupport.h"
#include "ui/externalDialog.h"
#include "ui/soundPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// The test device (tests/plugins/jack/testDevice.cpp) as a JACK client of name, ready: a synth
// with a latency of 5 ms over noise at -80 dBFS, writing the MIDI it receives into log if given.
std::unique_ptr<childProcess> startTestDevice(const std::string& name,
                                              const std::string& log = {}) {
    std::vector<std::string> arguments = {name, "5", "-80"};
    if (!log.empty())
        arguments.push_back(log);
    auto device = std::make_unique<childProcess>(
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "kelvanorix-test-device")
            .string(),
        arguments);
    std::vector<std::string> lines;
    for (int i = 0; i < 100 && lines.empty() && device->receive(lines, 50); ++i) {
    }
    return lines.empty() ? nullptr : std::move(device);
}

class WindowSound : public testing::FolderWindowTest {
protected:
    QString status() const { return window.SoundBox->StatusLabel->text(); }

    // File > External instrument… with the test device of name chosen on its ports and OK;
    // whether the dialog offered them.
    bool chooseTestDevice(const std::string& name) {
        bool offered = false;
        QTimer::singleShot(0, [&offered, name] {
            auto* dialog = qobject_cast<externalDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            const QString midi = QString::fromStdString(name + ":midi_in");
            const QString out = QString::fromStdString(name + ":out");
            offered = dialog->midiOut->findText(midi) >= 0 && dialog->left->findText(out) >= 0;
            dialog->midiOut->setCurrentText(midi);
            dialog->left->setCurrentText(out);
            dialog->right->setCurrentIndex(0);
            dialog->accept();
        });
        window.ExternalInstrumentClick();
        return offered;
    }

    // A dump of the window's settings as WAV files under name: the bytes of its one file.
    std::string dumpAs(const QString& name) {
        dialogs.onNextDialog([name](TForm2& dialog) {
            dialog.Edit1->setText(name);
            dialog.offerFormats({outputFormat::wavSeries});
            dialog.Button1->click();
        });
        window.Button1Click();
        return testing::readFile(folder.file(name.toStdString() + "_C-3.wav"));
    }
};

// The fixture's editor turns its left level to 0.25 as it opens: a dump while the editor shows
// records that, the preset shows "(edited)", and closing the editor keeps it.
TEST_F(WindowSound, TheSoundMadeInTheEditorIsWhatTheWindowDumps) {
    load(testing::fixturePath("withEditor"));
    window.Edit1->setText("0");
    window.Edit2->setText("20"); // longer than the fade at the end of every file
    if (window.CheckBox1->isChecked())
        window.CheckBox1->click();
    window.SoundBox->EditButton->click();
    ASSERT_TRUE(status().startsWith("The plugin's editor is open")) << status().toStdString();
    dialogs.onNextDialog([](TForm2& dialog) {
        dialog.Edit1->setText("Edited");
        dialog.offerFormats({outputFormat::wavSeries});
        dialog.Button1->click();
    });
    window.Button1Click();
    const testing::stereo edited = testing::readWav(folder.file("Edited_C-3.wav"));
    ASSERT_FALSE(edited.left.empty());
    EXPECT_NEAR(edited.left[10], 0.25f, 1e-4f);
    EXPECT_NEAR(edited.right[10], 0.0f, 1e-6f);
    EXPECT_TRUE(window.ComboBox5->currentText().endsWith("(edited)"))
        << window.ComboBox5->currentText().toStdString();

    testing::xScreen x;
    x.close("Recorder");
    EXPECT_TRUE(testing::within(5.0, [this] {
        return status().startsWith("The editor is closed");
    })) << status().toStdString();
    EXPECT_TRUE(window.ComboBox5->currentText().endsWith("(edited)"));
}

// An editor that hangs as it opens never freezes the window: it keeps running its events, says
// the plugin does not answer, and ends it when asked.
TEST_F(WindowSound, AnEditorThatHangsCanBeEndedFromTheWindow) {
    load(testing::fixturePath("editorHangs"));
    bool offered = false;
    QTimer lookout;
    QObject::connect(&lookout, &QTimer::timeout, [&offered] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget);
                dialog && dialog->isVisible() &&
                dialog->labelText().startsWith("The plugin has not answered for")) {
                offered = true;
                dialog->cancel();
            }
    });
    lookout.start(100);
    window.SoundBox->EditButton->click();
    lookout.stop();
    EXPECT_TRUE(offered);
    EXPECT_EQ(status(), "The plugin did not answer and was ended.");
    // The window goes on: another editor opens.
    load(testing::fixturePath("withEditor"));
    window.SoundBox->EditButton->click();
    EXPECT_TRUE(status().startsWith("The plugin's editor is open")) << status().toStdString();
}

// The program changes in the test device's log of the MIDI it received, in order.
std::vector<std::string> programChangesIn(const std::string& log) {
    std::vector<std::string> changes;
    for (const QString& line : QString::fromStdString(log).split('\n'))
        if (line.startsWith("C0 "))
            changes.push_back(line.toStdString());
    return changes;
}

// A JACK synth sampled from the window: File > External instrument… offers the server's ports,
// the instrument chosen on them loads with its current sound and its 128 programs, and a dump of
// the current sound records the device's note from its onset (less the pre-roll) at its level,
// at the server's rate whatever the window's rate box says, sending no program change; choosing
// a program sends one, and choosing the current sound again none.
TEST_F(WindowSound, AnExternalInstrumentIsChosenByItsPortsAndDumped) {
    const std::string log = folder.file("midi.log");
    const std::unique_ptr<childProcess> device = startTestDevice("kvwindowdevice", log);
    ASSERT_TRUE(device) << "the test device did not start";
    EXPECT_TRUE(chooseTestDevice("kvwindowdevice"));
    EXPECT_EQ(window.windowTitle().toStdString(),
              "Kelvanorix - External instrument (kvwindowdevice:midi_in)");
    ASSERT_EQ(window.ComboBox5->count(), 129);
    EXPECT_EQ(window.ComboBox5->currentIndex(), 0);
    EXPECT_EQ(window.ComboBox5->itemText(0).toStdString(), "The synth's current sound");
    EXPECT_EQ(window.ComboBox5->itemText(128).toStdString(), "127: Program 128");
    window.RateBox->setCurrentIndex(1); // 48 kHz, which the instrument's own rate overrides
    window.Edit1->setText("200");
    window.Edit2->setText("300");
    if (window.CheckBox1->isChecked())
        window.CheckBox1->click();
    dialogs.onNextDialog([](TForm2& dialog) {
        dialog.Edit1->setText("Synth");
        dialog.offerFormats({outputFormat::wavSeries});
        dialog.Button1->click();
    });
    window.Button1Click();
    const testing::stereo take = testing::readWav(folder.file("Synth_C-3.wav"));
    ASSERT_GT(take.left.size(), 4410u);
    std::size_t onset = 0;
    while (onset < take.left.size() && std::abs(take.left[onset]) < 0.02f)
        ++onset;
    EXPECT_NEAR(static_cast<double>(onset), 0.005 * 44100, 44.1);
    EXPECT_NEAR(testing::levelDb(take, 2205, 4410), 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.5);
    emit window.ComboBox5->activated(128);
    emit window.ComboBox5->activated(0);
    device->askToEnd();
    ASSERT_TRUE(testing::within(5.0, [&device] { return device->hasEnded(); }));
    EXPECT_EQ(programChangesIn(testing::readFile(log)), std::vector<std::string>{"C0 7F"});
}

// Every state the menus lead the window to leaves it recording what a fresh window records, to
// the byte, at the rate chosen, in workers: after an instrument played in real time (which
// records in this process, at its server's rate), after an effect refused over the instrument,
// after a dump stopped. Play finds its worker after the external instrument too.
TEST_F(WindowSound, EveryStateTheMenusReachDumpsAsAFreshWindowDoes) {
    const auto useSettings = [this] {
        window.RateBox->setCurrentIndex(1); // 48 kHz, not the JACK server's 44.1 kHz
        window.Edit1->setText("200");
        window.Edit2->setText("300");
        if (window.CheckBox1->isChecked())
            window.CheckBox1->click();
    };
    load(testing::demoPluginPath());
    useSettings();
    const std::string fresh = dumpAs("Fresh");
    ASSERT_TRUE(messages.messages.empty()) << messageTexts().front();
    const std::string said = window.ResultLabel->text().toStdString();
    EXPECT_EQ(said.rfind("Wrote 2 files", 0), 0u) << said; // the WAV file and the sound
    // At 48 kHz (the rate of the format chunk), and not silent.
    ASSERT_GT(fresh.size(), 48000u * 4 / 4); // a quarter second of 16-bit stereo
    EXPECT_EQ(fresh.substr(24, 4), std::string("\x80\xBB\0\0", 4));
    EXPECT_NE(fresh.find_first_not_of('\0', 1000), std::string::npos);

    const std::unique_ptr<childProcess> device = startTestDevice("kvstatesdevice");
    ASSERT_TRUE(device) << "the test device did not start";
    ASSERT_TRUE(chooseTestDevice("kvstatesdevice"));
    dumpAs("Device");
    EXPECT_GT(testing::levelDb(testing::readWav(folder.file("Device_C-3.wav")), 2205, 4410), -20.0);
    load(testing::demoPluginPath());
    useSettings();
    EXPECT_TRUE(dumpAs("After the device") == fresh) << "after an external instrument";
    window.show();
    window.RateBox->setCurrentIndex(0); // the JACK server's, which live playing needs
    window.SoundBox->PlayButton->click();
    EXPECT_TRUE(status().startsWith("Playing through JACK")) << status().toStdString();
    window.SoundBox->PlayButton->click();
    useSettings();
    device->askToEnd();

    load(testing::fixturePath("effect"));
    load("/usr/lib/vst/MVerb-vst.so");
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Effect is an effect, not an instrument.",
                                                        "MVerb is an effect, not an instrument."}));
    messages.messages.clear();
    EXPECT_TRUE(dumpAs("After an effect") == fresh) << "after an effect";

    window.Edit2->setText("6000000");
    QTimer::singleShot(300, [this] { QTest::keyClick(&window, Qt::Key_Escape); });
    dumpAs("Stopped");
    EXPECT_FALSE(window.dumping());
    useSettings();
    EXPECT_TRUE(dumpAs("After a stop") == fresh) << "after a dump stopped";
    EXPECT_TRUE(messages.messages.empty()) << messageTexts().front();
}

// With Play on, the row from Q plays the plugin from C4; a held key does not repeat.
TEST_F(WindowSound, TheComputersKeysPlayThePluginLive) {
    load(testing::demoPluginPath());
    window.show();
    window.SoundBox->PlayButton->click();
    ASSERT_TRUE(window.SoundBox->PlayButton->isChecked()) << status().toStdString();
    EXPECT_TRUE(status().startsWith("Playing through JACK")) << status().toStdString();
    window.SoundBox->meter();
    QTest::keyPress(&window, Qt::Key_Q);
    float peak = 0.0f;
    EXPECT_TRUE(testing::within(5.0, [&] {
        return (peak = std::max(peak, window.SoundBox->meter().peak)) > 0.05f;
    })) << peak;
    QTest::keyRelease(&window, Qt::Key_Q);
    window.SoundBox->PlayButton->click();
    EXPECT_FALSE(window.SoundBox->listening());
}

} // namespace
} // namespace kelvanorix
