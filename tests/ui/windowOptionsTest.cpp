// The window's options around the seed's controls: each reaches the dump's settings, they are
// remembered and brought back to a first start's, the status line says what is wrong before
// "&Dump", the presets can be filtered and several recorded, and a finished dump says what it
// wrote.

#include "record/dumpObserver.h"
#include "tests/ui/uiTestSupport.h"
#include "ui/keyboardStrip.h"
#include "ui/recordingDialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelvanorix {
namespace {

using testing::WindowTest;

// The settings a dump into "out" / "Take" (a bank) would have.
dumpSettings settingsOf(TForm1& window) {
    TForm2 dialog(&window);
    dialog.outDirectory = "out";
    dialog.outBaseName = "Take";
    dialog.outFormats = {outputFormat::soundFont};
    return window.readSettings(dialog);
}

TEST_F(WindowTest, EveryOptionReachesTheSettings) {
    load(testing::demoPluginPath());
    struct row {
        const char* control;
        std::function<void(TForm1&)> set;
        std::function<bool(const dumpSettings&)> holds;
    };
    const std::vector<row> rows = {
        {"StepBox", [](TForm1& w) { w.StepBox->setValue(3); },
         [](const dumpSettings& s) { return s.noteStep == 3; }},
        {"LayersEdit", [](TForm1& w) { w.LayersEdit->setText(" 40,80,127 "); },
         [](const dumpSettings& s) {
             return s.velocities == std::vector<int>{40, 80, 127};
         }},
        // A count of layers goes before the list beside it.
        {"LayerCountBox",
         [](TForm1& w) {
             w.LayersEdit->setText("40,80");
             w.LayerCountBox->setValue(4);
             w.ResponseBox->setCurrentIndex(1);
         },
         [](const dumpSettings& s) {
             return s.velocities == std::vector<int>{56, 95, 119, 127};
         }},
        {"RoundRobinBox", [](TForm1& w) { w.RoundRobinBox->setValue(3); },
         [](const dumpSettings& s) { return s.roundRobins == 3; }},
        {"PresetList", [](TForm1& w) { w.PresetList->setText("0-2,5"); },
         [](const dumpSettings& s) {
             return s.programs == std::vector<int>{0, 1, 2, 5};
         }},
        {"PresetList all", [](TForm1& w) { w.PresetList->setText("all"); },
         [](const dumpSettings& s) { return s.programs.size() == 6; }},
        {"MaxNoteEdit", [](TForm1& w) { w.MaxNoteEdit->setText("5000"); },
         [](const dumpSettings& s) { return s.maxNoteMs == 5000; }},
        {"ThresholdBox", [](TForm1& w) { w.ThresholdBox->setValue(-60.0); },
         [](const dumpSettings& s) { return s.endThresholdDb == -60.0; }},
        {"RelativeBox", [](TForm1& w) { w.RelativeBox->setChecked(true); },
         [](const dumpSettings& s) { return s.relativeEnd; }},
        {"GapBox", [](TForm1& w) { w.GapBox->setCurrentIndex(1); },
         [](const dumpSettings& s) { return s.silentGap; }},
        {"LoopBox", [](TForm1& w) { w.LoopBox->setChecked(true); },
         [](const dumpSettings& s) { return s.findLoops; }},
        {"ReleaseBox", [](TForm1& w) { w.ReleaseBox->setChecked(true); },
         [](const dumpSettings& s) { return s.releaseSamples; }},
        {"BitsBox 24", [](TForm1& w) { w.BitsBox->setCurrentIndex(1); },
         [](const dumpSettings& s) { return s.samples == sampleFormat::pcm24; }},
        // As chosen; a bank refuses it when the dump starts (DumpButton tests).
        {"BitsBox float", [](TForm1& w) { w.BitsBox->setCurrentIndex(2); },
         [](const dumpSettings& s) { return s.samples == sampleFormat::float32; }},
        {"RateBox", [](TForm1& w) { w.RateBox->setCurrentIndex(3); },
         [](const dumpSettings& s) { return s.sampleRate == 96000; }},
        {"NormalizeBox", [](TForm1& w) { w.NormalizeBox->setCurrentIndex(2); },
         [](const dumpSettings& s) { return s.normalize == normalization::note; }},
        {"JobsBox", [](TForm1& w) { w.JobsBox->setValue(3); },
         [](const dumpSettings& s) { return s.jobs == 3; }},
        {"Edit1", [](TForm1& w) { w.Edit1->setText("250"); },
         [](const dumpSettings& s) { return s.keyDownMs == 250; }},
        {"TrackingBox on", [](TForm1& w) { w.TrackingBox->setCurrentIndex(1); },
         [](const dumpSettings& s) { return s.velocityTrack == velocityTracking::on; }},
        {"TrackingBox off", [](TForm1& w) { w.TrackingBox->setCurrentIndex(2); },
         [](const dumpSettings& s) { return s.velocityTrack == velocityTracking::off; }},
        {"DcBox", [](TForm1& w) { w.DcBox->setChecked(true); },
         [](const dumpSettings& s) { return s.removeDc; }},
        {"PresetList by name", [](TForm1& w) { w.PresetList->setText("Pluck,0"); },
         [](const dumpSettings& s) {
             return s.programs == std::vector<int>{4, 0};
         }},
        // An instrument to play keeps its tails to -60 dB below each note and loops.
        {"MultisampleButton", [](TForm1& w) { w.MultisampleButton->click(); },
         [](const dumpSettings& s) {
             return !s.singleNote && s.startNote() == 36 && s.endNote() == 84 && s.noteStep == 3 &&
                    s.detectNoteEnd && s.endThresholdDb == -60.0 && s.relativeEnd && s.findLoops &&
                    s.normalize == normalization::bank && s.jobs >= 1;
         }},
    };
    for (const row& r : rows) {
        window.DefaultsButtonClick();
        r.set(window);
        EXPECT_TRUE(r.holds(settingsOf(window))) << r.control;
    }
    // The first start's settings are the dump's defaults, as the seed had them.
    window.DefaultsButtonClick();
    const dumpSettings s = settingsOf(window);
    EXPECT_EQ(s.noteStep, 1);
    EXPECT_TRUE(s.velocities.empty());
    EXPECT_TRUE(s.programs.empty());
    EXPECT_EQ(s.maxNoteMs, 60000);
    EXPECT_EQ(s.endThresholdDb, -40.0);
    EXPECT_EQ(s.samples, sampleFormat::pcm16);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.jobs, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_EQ(s.velocityTrack, velocityTracking::automatic);
    EXPECT_FALSE(s.removeDc);
    EXPECT_EQ(s.roundRobins, 1);
}

TEST_F(WindowTest, SettingsComeBackAfterARestart) {
    testing::temporaryFolder folder;
    window.settingsFile = QString::fromStdString(folder.file("settings.ini"));
    window.ComboBox2->setCurrentIndex(5);
    window.CheckBox2->click(); // a range
    window.Edit1->setText("300");
    window.StepBox->setValue(4);
    window.LayersEdit->setText("60,127");
    window.GapBox->setCurrentIndex(1);
    window.BitsBox->setCurrentIndex(1);
    window.JobsBox->setValue(2);
    window.TrackingBox->setCurrentIndex(2);
    window.DcBox->setChecked(true);
    window.LayerCountBox->setValue(5);
    window.ResponseBox->setCurrentIndex(2);
    window.RoundRobinBox->setValue(4);
    window.ReleaseBox->setChecked(true);
    window.saveSettings();

    TForm1 restarted;
    restarted.settingsFile = window.settingsFile;
    restarted.restoreSettings();
    EXPECT_EQ(restarted.ComboBox2->currentIndex(), 5);
    EXPECT_FALSE(restarted.CheckBox2->isChecked());
    EXPECT_FALSE(restarted.singleNote);
    EXPECT_TRUE(restarted.ComboBox3->isEnabled());
    EXPECT_EQ(restarted.Edit1->text(), "300");
    EXPECT_EQ(restarted.StepBox->value(), 4);
    EXPECT_EQ(restarted.LayersEdit->text(), "60,127");
    EXPECT_EQ(restarted.GapBox->currentIndex(), 1);
    EXPECT_EQ(restarted.BitsBox->currentIndex(), 1);
    EXPECT_EQ(restarted.JobsBox->value(), 2);
    EXPECT_EQ(restarted.TrackingBox->currentIndex(), 2);
    EXPECT_TRUE(restarted.DcBox->isChecked());
    EXPECT_EQ(restarted.LayerCountBox->value(), 5);
    EXPECT_EQ(restarted.ResponseBox->currentIndex(), 2);
    EXPECT_EQ(restarted.RoundRobinBox->value(), 4);
    EXPECT_TRUE(restarted.ReleaseBox->isChecked());

    restarted.DefaultsButton->click();
    EXPECT_EQ(restarted.ComboBox2->currentIndex(), 3);
    EXPECT_TRUE(restarted.CheckBox2->isChecked());
    EXPECT_TRUE(restarted.singleNote);
    EXPECT_EQ(restarted.Edit1->text(), "1000");
    EXPECT_EQ(restarted.StepBox->value(), 1);
    EXPECT_TRUE(restarted.LayersEdit->text().isEmpty());
    EXPECT_EQ(restarted.LayerCountBox->value(), 0);
    EXPECT_EQ(restarted.RoundRobinBox->value(), 1);
    EXPECT_EQ(restarted.GapBox->currentIndex(), 0);
    EXPECT_EQ(restarted.JobsBox->value(),
              static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// A first start opens the output dialog in Kelvanorix in the user's music folder, made for it;
// a later start where the last one left it, with the plugin loaded last loaded again.
TEST_F(WindowTest, AStartOpensWhereTheLastLeftOff) {
    testing::temporaryFolder folder;
    const QString usual = QDir::currentPath();
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    folder.write("user-dirs.dirs", "XDG_MUSIC_DIR=\"" + folder.file("Music") + "\"\n");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.path()));
    window.settingsFile = QString::fromStdString(folder.file("settings.ini"));
    window.enterOutputFolder();
    EXPECT_EQ(QDir::currentPath().toStdString(), folder.file("Music/Kelvanorix"));
    EXPECT_EQ(TForm2(&window).openFolder().toStdString(), folder.file("Music/Kelvanorix"));

    load(testing::demoPluginPath());
    QDir::setCurrent(QString::fromStdString(folder.path()));
    window.saveSettings();
    TForm1 restarted;
    restarted.settingsFile = window.settingsFile;
    restarted.restoreSettings();
    restarted.enterOutputFolder();
    restarted.reloadLastPlugin();
    EXPECT_EQ(QDir::currentPath().toStdString(), folder.path());
    EXPECT_EQ(restarted.windowTitle(), "Kelvanorix - Kelvanorix Demo");
    EXPECT_EQ(restarted.ComboBox5->count(), 6);

    // A plugin gone since, a library or an LV2 plugin, is forgotten without a word.
    for (const std::string& gone : {folder.file("gone.so"), std::string("urn:kelvanorix:gone")}) {
        QSettings(window.settingsFile, QSettings::IniFormat)
            .setValue("plugin", QString::fromStdString(gone));
        TForm1 again;
        again.settingsFile = window.settingsFile;
        again.restoreSettings();
        again.reloadLastPlugin();
        EXPECT_EQ(again.windowTitle(), "Kelvanorix") << gone;
    }
    EXPECT_TRUE(messageTexts().empty()) << messageTexts().front();
    qputenv("XDG_CONFIG_HOME", config);
    if (config.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    QDir::setCurrent(usual);
}

// Every control a musician can touch says what it does, and Help shows how to make an
// instrument, in a window that stays beside the main one.
TEST_F(WindowTest, EveryControlExplainsItself) {
    QStringList silent;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // The parts of a control (a spin box's text, a field's clear button) are the control's.
        QWidget* const owner = control->parentWidget();
        const bool part = qobject_cast<QLineEdit*>(owner) || qobject_cast<QComboBox*>(owner) ||
                          qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QMenuBar*>(owner);
        const bool touched =
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
            qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QLineEdit*>(control);
        if (touched && !part && control->toolTip().isEmpty())
            silent << control->objectName() + " (" + control->metaObject()->className() + ")";
    }
    EXPECT_TRUE(silent.isEmpty()) << silent.join(", ").toStdString();
    EXPECT_EQ(window.Label1->text(), "Keydown delay (hold)");
    EXPECT_NE(window.Strip->toolTip().indexOf("C-3 is C3"), -1);

    window.HowTo1->trigger();
    auto* const page = window.findChild<QDialog*>("howToPage");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->isModal());
    EXPECT_EQ(page->windowTitle(), "How to sample an instrument");
    page->close();
}

TEST_F(WindowTest, TheStatusLineSaysWhatIsWrong) {
    struct row {
        const char* what;
        std::function<void(TForm1&)> set;
        const char* says;
    };
    const std::vector<row> rows = {
        {"ready", [](TForm1&) {}, "Ready: 1 recording."},
        {"range", [](TForm1& w) { w.CheckBox2->click(); }, "Ready: 13 recordings."},
        {"step and layers",
         [](TForm1& w) {
             w.CheckBox2->click();
             w.StepBox->setValue(3);
             w.LayersEdit->setText("60,127");
         },
         "Ready: 10 recordings."},
        {"start above end",
         [](TForm1& w) {
             w.CheckBox2->click();
             w.ComboBox2->setCurrentIndex(6);
         },
         "The start note lies above the end note: nothing would be recorded."},
        {"velocity", [](TForm1& w) { w.Edit3->setText("0"); },
         "The velocity must be from 1 to 127."},
        {"layers", [](TForm1& w) { w.LayersEdit->setText("80,40"); },
         "The velocity layers must rise from 1 to 127, at most 16 of them, such as 40,80,127."},
        {"presets", [](TForm1& w) { w.PresetList->setText("2-9"); },
         "The presets to record are numbers and ranges from 0 to 5, or names, such as "
         "0-3,7,Tubular Pad, or all."},
        {"layer count", [](TForm1& w) { w.LayerCountBox->setValue(4); }, "Ready: 4 recordings."},
        // The last format chosen was a bank's, which keeps one take.
        {"takes", [](TForm1& w) { w.RoundRobinBox->setValue(3); }, "Ready: 1 recording."},
        {"times", [](TForm1& w) { w.Edit1->setText("-5"); }, "Times cannot be negative."},
    };
    EXPECT_EQ(window.Label7->text(), "No plugin loaded: File > Load VST plugin.");
    load(testing::demoPluginPath());
    for (const row& r : rows) {
        window.DefaultsButtonClick();
        r.set(window);
        EXPECT_EQ(window.Label7->text().toStdString(), r.says) << r.what;
    }
    // Decent Sampler, remembered as the last format, records every take; so does a bank with
    // it. An earlier version kept the one format by its number.
    testing::temporaryFolder folder;
    window.settingsFile = QString::fromStdString(folder.file("settings.ini"));
    for (const char* formats : {"dspreset", "sf2,dspreset", ""}) {
        window.DefaultsButtonClick();
        window.RoundRobinBox->setValue(3);
        window.saveSettings();
        QSettings store(window.settingsFile, QSettings::IniFormat);
        if (*formats) {
            store.setValue("formats", formats);
        } else {
            store.remove("formats");
            store.setValue("format", 3);
        }
        store.sync();
        window.RoundRobinBox->setValue(1);
        window.restoreSettings();
        EXPECT_EQ(window.Label7->text().toStdString(), "Ready: 3 recordings.") << formats;
    }

    // A list the dump cannot read stops "&Dump" before the dialog.
    window.DefaultsButtonClick();
    window.LayersEdit->setText("loud");
    dialogs.onNextDialog([](TForm2& dialog) { dialog.Button2->click(); });
    window.Button1Click();
    EXPECT_EQ(dialogs.shown, 0);
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_EQ(messageTexts()[0], window.Label7->text().toStdString());
}

TEST_F(WindowTest, PresetsFilterAndShowTheirNumbers) {
    load(testing::demoPluginPath());
    window.PresetFilter->setText("PAD");
    ASSERT_EQ(window.ComboBox5->count(), 1);
    EXPECT_EQ(window.ComboBox5->itemText(0), "3: Warm Pad");
    // What shows is what is dumped.
    EXPECT_EQ(window.host->machineAt(0)->currentProgram, 3);
    dialogs.onNextDialog([](TForm2& dialog) {
        EXPECT_EQ(dialog.Edit1->text(), "Warm Pad");
        dialog.Button2->click();
    });
    window.Button1Click();
    EXPECT_EQ(dialogs.shown, 1);

    window.PresetFilter->setText("1:");
    ASSERT_EQ(window.ComboBox5->count(), 1);
    EXPECT_EQ(window.ComboBox5->itemText(0), "1: Bright Saw");
    window.PresetFilter->clear();
    EXPECT_EQ(window.ComboBox5->count(), 6);
    EXPECT_EQ(window.ComboBox5->currentText(), "1: Bright Saw");
}

// Several presets into one bank, and what the window says when it is done.
TEST_F(WindowTest, AFinishedDumpSaysWhatItWrote) {
    testing::temporaryFolder folder;
    load(testing::demoPluginPath());
    window.CheckBox1->click(); // note times, not detection
    window.Edit1->setText("50");
    window.Edit2->setText("100");
    window.PresetList->setText("1,4");
    EXPECT_EQ(window.Label7->text(), "Ready: 2 recordings.");
    dialogs.onNextDialog([&folder](TForm2& dialog) {
        EXPECT_EQ(dialog.Edit1->text(), "Kelvanorix Demo");
        dialog.openFolder(QString::fromStdString(folder.path()));
        dialog.offerFormats({outputFormat::wavSeries}); // WAV files
        dialog.Button1->click();
    });
    window.Button1Click();
    EXPECT_FALSE(window.ResultLabel->isHidden());
    EXPECT_FALSE(window.OpenFolderButton->isHidden());
    const std::string said = window.ResultLabel->text().toStdString();
    // Two recordings and the sound they were recorded from.
    EXPECT_EQ(said.rfind("Wrote 3 files to " + folder.path() + " in ", 0), 0u) << said;
    // Without a file manager (none answers on the offscreen platform) the window says where.
    window.OpenFolderButton->click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"No file manager could show the folder. "
                                                       "The files are in " +
                                                       folder.path() + "."});
    QString opened;
    window.openFolder = [&opened](const QString& path) { opened = path; };
    window.OpenFolderButton->click();
    EXPECT_EQ(opened.toStdString(), folder.path());
}

// The strip and the recording view show the levels the files hold: after one gain for the
// bank, the loudest recording peaks at -1 dBFS, as its file does; each note at -1 dBFS alike.
TEST_F(WindowTest, LevelsShownAreTheFilesLevels) {
    testing::temporaryFolder folder;
    load(testing::demoPluginPath());
    window.CheckBox1->click();
    window.Edit1->setText("50");
    window.Edit2->setText("100");
    window.Edit3->setText("20"); // soft, so that normalising raises it
    window.CheckBox2->click();   // C3 to E3, every fourth note
    window.ComboBox3->setCurrentIndex(4);
    window.ComboBox4->setCurrentIndex(3);
    window.StepBox->setValue(4);
    for (const int normalize : {1, 2}) {
        window.NormalizeBox->setCurrentIndex(normalize);
        dialogs.onNextDialog([&folder, normalize](TForm2& dialog) {
            dialog.openFolder(QString::fromStdString(folder.path()));
            dialog.offerFormats({outputFormat::wavSeries});
            dialog.Edit1->setText(QString("Levels %1").arg(normalize));
            dialog.Button1->click();
        });
        window.Button1Click();
        const auto& cells = window.Strip->cells();
        ASSERT_EQ(cells.size(), 2u);
        float loudest = 0.0f;
        for (const auto& cell : cells) {
            EXPECT_FALSE(cell.gainPending);
            loudest = std::max(loudest, cell.peak);
            if (normalize == 2) {
                EXPECT_NEAR(20.0 * std::log10(cell.peak), -1.0, 0.05);
            }
        }
        EXPECT_NEAR(20.0 * std::log10(loudest), -1.0, 0.05) << normalize;
    }
}

// A filter that hides every preset still leaves the dialog a name, a name cleared is refused
// with the dialog left open, and the next plugin loaded clears what the last dump wrote.
TEST_F(WindowTest, ANameIsAlwaysOfferedAndNeverEmpty) {
    testing::temporaryFolder folder;
    load(testing::demoPluginPath());
    window.CheckBox1->click();
    window.Edit1->setText("50");
    window.Edit2->setText("100");
    window.PresetFilter->setText("no preset is called this");
    ASSERT_EQ(window.ComboBox5->count(), 0);
    QString offered;
    bool stayed = false;
    dialogs.onNextDialog([&](TForm2& dialog) {
        offered = dialog.Edit1->text();
        dialog.Edit1->clear();
        dialog.Button1->click();
        stayed = dialog.isVisible();
        dialog.openFolder(QString::fromStdString(folder.path()));
        dialog.Edit1->setText("Pad");
        dialog.Button1->click();
    });
    window.Button1Click();
    EXPECT_EQ(offered.toStdString(), "Soft Sine");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"Type a base file name: the files are named after it."});
    EXPECT_TRUE(std::filesystem::exists(folder.file("Pad.sf2")));
    EXPECT_FALSE(window.ResultLabel->isHidden());

    load(testing::fixturePath("recorder"));
    EXPECT_TRUE(window.ResultLabel->isHidden());
    EXPECT_TRUE(window.ResultLabel->text().isEmpty());
    EXPECT_TRUE(window.OpenFolderButton->isHidden());
}

// What the dump remarks of its recordings (here the steady value of a fixture, a DC offset to a
// meter) joins the summary and opens no box to close.
TEST_F(WindowTest, RemarksGoToTheSummary) {
    testing::temporaryFolder folder;
    load(testing::fixturePath("gated"));
    window.CheckBox1->click();
    window.Edit1->setText("50");
    window.Edit2->setText("100");
    dialogs.onNextDialog([&folder](TForm2& dialog) {
        dialog.openFolder(QString::fromStdString(folder.path()));
        dialog.offerFormats({outputFormat::wavSeries});
        dialog.Button1->click();
    });
    window.Button1Click();
    const std::string said = window.ResultLabel->text().toStdString();
    EXPECT_NE(said.find("These notes carry a DC offset: C-3 ("), std::string::npos) << said;
    EXPECT_TRUE(messageTexts().empty());
}

// The window asks once before a dump replaces files, naming how many; "No" writes nothing.
TEST_F(WindowTest, AsksBeforeReplacingFiles) {
    testing::temporaryFolder folder;
    folder.write("Take.sf2", "older");
    load(testing::fixturePath("neverSilent")); // a dump of nothing but silence fails
    window.Edit1->setText("0");
    window.Edit2->setText("2");
    window.CheckBox1->click();
    std::vector<int> asked;
    bool answer = false;
    window.confirmReplace = [&](int count, const QString&) {
        asked.push_back(count);
        return answer;
    };
    const auto dumpAs = [&](const QString& name, bool soundFont) {
        dialogs.onNextDialog([&folder, name, soundFont](TForm2& dialog) {
            dialog.openFolder(QString::fromStdString(folder.path()));
            dialog.Edit1->setText(name);
            dialog.offerFormats({soundFont ? outputFormat::soundFont : outputFormat::wavSeries});
            dialog.Button1->click();
        });
        window.Button1Click();
    };
    dumpAs("Take", true);
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(testing::readFile(folder.file("Take.sf2")), "older");

    dumpAs("Fresh", false); // nothing there yet: no question
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_FALSE(testing::readFile(folder.file("Fresh_C-3.wav")).empty());

    answer = true;
    dumpAs("Take", true);
    EXPECT_EQ(asked, (std::vector<int>{1, 1}));
    EXPECT_NE(testing::readFile(folder.file("Take.sf2")), "older");
    // The sound kept beside the bank counts as one of the files replaced.
    ASSERT_TRUE(std::filesystem::exists(folder.file("Take.fxp")));
    dumpAs("Take", true);
    EXPECT_EQ(asked, (std::vector<int>{1, 1, 2}));
}

// The output dialog's path field, its new folder and its desktop dialog; the window offers the
// format chosen last.
TEST_F(WindowTest, TheOutputDialogTakesPathsAndMakesFolders) {
    testing::temporaryFolder folder;
    std::filesystem::create_directory(folder.file("inside"));
    TForm2 dialog(&window);
    dialog.PathEdit->setText(QString::fromStdString(folder.path()));
    dialog.PathEdit->returnPressed();
    EXPECT_EQ(dialog.openFolder().toStdString(), folder.path());
    dialog.PathEdit->setText(QString::fromStdString(folder.file("missing")));
    dialog.PathEdit->returnPressed();
    EXPECT_EQ(dialog.openFolder().toStdString(), folder.path());
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"There is no folder \"" + folder.file("missing") + "\"."});

    // New folder makes the folder typed, as the message above suggests, and then folders
    // inside the one typed, never inside the list's selection.
    int asked = 0;
    dialog.askFolderName = [&asked] {
        ++asked;
        return QString("Samples");
    };
    dialog.NewFolderButton->click();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dialog.openFolder().toStdString(), folder.file("missing"));
    dialog.PathEdit->setText(QString::fromStdString(folder.file("inside")));
    dialog.NewFolderButton->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog.openFolder().toStdString(), folder.file("inside/Samples"));
    EXPECT_EQ(dialog.PathEdit->text().toStdString(), folder.file("inside/Samples"));
    dialog.askFolderName = [] { return QString("../escape"); };
    dialog.NewFolderButton->click();
    EXPECT_EQ(messageTexts().size(), 2u);
    EXPECT_EQ(dialog.openFolder().toStdString(), folder.file("inside/Samples"));
    dialog.PathEdit->setText(QString::fromStdString(folder.file("no/such")));
    dialog.NewFolderButton->click();
    EXPECT_EQ(messageTexts().back(), "The folder \"" + folder.file("no/such") +
                                         "\" cannot be made: there is no folder \"" +
                                         folder.file("no") + "\" to make it in.");
    EXPECT_FALSE(std::filesystem::exists(folder.file("no")));

    dialog.chooseFolder = [&folder] { return QString::fromStdString(folder.file("inside")); };
    dialog.BrowseButton->click();
    EXPECT_EQ(dialog.openFolder().toStdString(), folder.file("inside"));

    // A WAV dump, then the next dialog offers WAV files.
    load(testing::fixturePath("recorder"));
    window.Edit1->setText("0");
    window.Edit2->setText("2");
    window.CheckBox1->click();
    dialogs.onNextDialog([&folder](TForm2& d) {
        d.openFolder(QString::fromStdString(folder.path()));
        d.offerFormats({outputFormat::wavSeries});
        d.Edit1->setText("Take");
        d.Button1->click();
    });
    window.Button1Click();
    bool offeredWav = false;
    dialogs.onNextDialog([&offeredWav](TForm2& d) {
        offeredWav = d.chosenFormats() == std::vector<outputFormat>{outputFormat::wavSeries};
        d.Button2->click();
    });
    window.Button1Click();
    EXPECT_TRUE(offeredWav);
}

// The folder the last dialog opened may be gone when the next one opens: it opens at home.
TEST_F(WindowTest, TheOutputDialogOpensWhenItsFolderIsGone) {
    const QString usual = QDir::currentPath();
    {
        testing::temporaryFolder gone;
        QDir::setCurrent(QString::fromStdString(gone.path()));
    }
    TForm2 dialog(&window);
    EXPECT_EQ(dialog.openFolder(), QDir::homePath());
    QDir::setCurrent(usual);
}

// The key and velocity ranges of a bank's instrument zones, read from its bytes.
std::vector<std::array<int, 4>> zonesOf(const std::string& path) {
    const std::string bytes = testing::readFile(path);
    const auto chunks = testing::riffChunks(bytes);
    const testing::chunkInfo& bag = chunks.at("RIFF:sfbk/LIST:pdta/ibag");
    const testing::chunkInfo& gen = chunks.at("RIFF:sfbk/LIST:pdta/igen");
    constexpr int keyRange = 43;
    constexpr int velocityRange = 44;
    std::vector<std::array<int, 4>> zones;
    for (std::size_t z = 0; z + 1 < bag.size / 4; ++z) {
        std::array<int, 4> ranges = {-1, -1, 1, 127};
        for (unsigned g = testing::le16At(bytes, bag.offset + 4 * z);
             g < testing::le16At(bytes, bag.offset + 4 * z + 4); ++g) {
            const std::size_t at = gen.offset + 4 * g;
            const int oper = testing::le16At(bytes, at);
            const auto lo = static_cast<unsigned char>(bytes[at + 2]);
            const auto hi = static_cast<unsigned char>(bytes[at + 3]);
            if (oper == keyRange)
                ranges = {lo, hi, ranges[2], ranges[3]};
            else if (oper == velocityRange)
                ranges = {ranges[0], ranges[1], lo, hi};
        }
        if (ranges[0] >= 0)
            zones.push_back(ranges);
    }
    // Each recording is two zones, its left and its right channel.
    std::sort(zones.begin(), zones.end());
    zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
    return zones;
}

// Before a dump the strip shows what each recording will cover; after it, what was recorded,
// and the keys and velocities are those of the bank's zones. A click shows a recording large.
TEST_F(WindowTest, TheStripShowsTheRecordings) {
    testing::temporaryFolder folder;
    load(testing::demoPluginPath());
    window.CheckBox2->click(); // C3..C4
    window.CheckBox1->click(); // note times
    window.Edit1->setText("100");
    window.Edit2->setText("300");
    window.StepBox->setValue(3);
    window.LayersEdit->setText("60,127");
    window.resize(900, 1000);
    window.show();
    ASSERT_EQ(window.Strip->cells().size(), 10u);
    for (const keyboardStrip::cell& c : window.Strip->cells())
        EXPECT_FALSE(c.recorded) << c.label.toStdString();

    dialogs.onNextDialog([&folder](TForm2& dialog) {
        dialog.openFolder(QString::fromStdString(folder.path()));
        dialog.offerFormats({outputFormat::soundFont});
        dialog.Edit1->setText("Strip");
        dialog.Button1->click();
    });
    window.Button1Click();
    std::vector<std::array<int, 4>> shown;
    for (const keyboardStrip::cell& c : window.Strip->cells()) {
        EXPECT_TRUE(c.recorded) << c.label.toStdString();
        ASSERT_EQ(c.outline.size(), static_cast<std::size_t>(recordingReport::outlineColumns));
        EXPECT_GT(*std::max_element(c.outline.begin(), c.outline.end()), 0.01f);
        EXPECT_NEAR(c.peak, *std::max_element(c.outline.begin(), c.outline.end()), 1e-6);
        EXPECT_GT(c.noteOff, 0.0);
        EXPECT_LT(c.noteOff, 1.0);
        shown.push_back({c.lowKey, c.highKey, c.lowVelocity, c.highVelocity});
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, zonesOf(folder.file("Strip.sf2")));

    const keyboardStrip::cell& picked = window.Strip->cells()[3];
    QTest::mouseClick(window.Strip, Qt::LeftButton, {}, window.Strip->cellRect(picked).center());
    auto* bigger = window.findChild<recordingDialog*>();
    ASSERT_NE(bigger, nullptr);
    EXPECT_TRUE(bigger->isVisible());
    EXPECT_EQ(
        bigger->details->text().toStdString().rfind(picked.label.toStdString() + ": peak ", 0), 0u)
        << bigger->details->text().toStdString();
    // Escape closes it, whether it has the focus or the window has.
    QTest::keyClick(bigger, Qt::Key_Escape);
    EXPECT_FALSE(bigger->isVisible());
    QTest::mouseClick(window.Strip, Qt::LeftButton, {}, window.Strip->cellRect(picked).center());
    ASSERT_TRUE(bigger->isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(bigger->isVisible());
}

// A recording with a file of its own plays when it is clicked; where nothing can play it, it is
// shown large.
TEST_F(WindowTest, ClickingAWavRecordingPlaysItsFile) {
    testing::temporaryFolder folder;
    load(testing::demoPluginPath());
    window.CheckBox2->click(); // C3..C4
    window.CheckBox1->click();
    window.Edit1->setText("50");
    window.Edit2->setText("100");
    window.StepBox->setValue(12);
    window.resize(900, 1000);
    window.show();
    dialogs.onNextDialog([&folder](TForm2& dialog) {
        dialog.openFolder(QString::fromStdString(folder.path()));
        dialog.offerFormats({outputFormat::sfz}); // SFZ and its WAV files
        dialog.Edit1->setText("Played");
        dialog.Button1->click();
    });
    window.Button1Click();
    ASSERT_EQ(window.Strip->cells().size(), 2u);
    std::vector<QString> played;
    bool canPlay = true;
    window.playFile = [&](const QString& file) {
        played.push_back(file);
        return canPlay;
    };
    const auto click = [&](std::size_t cell) {
        QTest::mouseClick(window.Strip, Qt::LeftButton, {},
                          window.Strip->cellRect(window.Strip->cells()[cell]).center());
    };
    click(1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].toStdString(), folder.file("Played/Played_C-4.wav"));
    EXPECT_EQ(window.findChild<recordingDialog*>(), nullptr);
    canPlay = false;
    click(0);
    ASSERT_EQ(played.size(), 2u);
    auto* bigger = window.findChild<recordingDialog*>();
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(bigger->windowTitle().toStdString(), "C-3");
}

} // namespace
} // namespace kelvanorix
