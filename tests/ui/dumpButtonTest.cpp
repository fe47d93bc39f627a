#include "dump/writerRecord.h"
#include "tests/support/audioSupport.h"
#include "tests/ui/uiTestSupport.h"
#include "ui/checkReportDialog.h"
#include "ui/soundPanel.h"
#include "vsthost/vstPresetFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace kelvanorix {
namespace {

class DumpButton : public testing::FolderWindowTest {
protected:
    // Short notes of the recorder (or another fixture), without note-end detection.
    void loadRecorder(const std::string& fixture = "recorder") {
        load(testing::fixturePath(fixture));
        window.Edit1->setText("0");
        window.Edit2->setText("2");
        if (window.CheckBox1->isChecked())
            window.CheckBox1->click();
    }

    // Answers the next dialog with "&Save", a base name and a format.
    void saveAs(const QString& name, bool soundFont) {
        dialogs.onNextDialog([name, soundFont](TForm2& dialog) {
            dialog.Edit1->setText(name);
            dialog.offerFormats({soundFont ? outputFormat::soundFont : outputFormat::wavSeries});
            dialog.Button1->click();
        });
    }

    // The recordings and banks in the folder; the sound kept beside them and the record of who
    // wrote them have tests of their own.
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().extension() != ".fxp" && entry.path().extension() != ".fxb" &&
                entry.path().filename() != writerRecord::fileName)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// After a dump that made a bank, "Check against the plugin" plays it beside the plugin, writes
// the report and its page beside the bank and shows the report; a WAV series is no instrument to
// check, and loading another plugin forgets the dump.
TEST_F(DumpButton, TheLastDumpIsCheckedAgainstThePlugin) {
    window.confirmReplace = [](const QString&) { return true; };
    load(testing::demoPluginPath());
    saveAs("Series", false);
    window.Button1Click();
    EXPECT_TRUE(window.CheckButton->isHidden());
    saveAs("Pad", true);
    window.Button1Click();
    ASSERT_FALSE(window.CheckButton->isHidden()) << window.ResultLabel->text().toStdString();
    messages.messages.clear();
    window.CheckButton->click();
    EXPECT_TRUE(messages.messages.empty()) << messageTexts().front();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("Pad.check.json")));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("Pad.check.html")));
    checkReportDialog* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<checkReportDialog*>(widget); dialog && dialog->isVisible())
            shown = dialog;
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(shown->notes->count(), 0);
    shown->close();
    load(testing::demoPluginPath());
    EXPECT_TRUE(window.CheckButton->isHidden());
}

// The window's check says how far it is in the bar and the status and keeps the window
// painting; Stop ends it as it ends a dump: no report, no box, the bank as it was, the status
// "The check was stopped.". The next check runs to its report. (The plugin waits on C4 while
// the file is there: a window that handled no events during the check would wait for good, so
// the file is taken away after a while and the test fails rather than hangs.)
TEST_F(DumpButton, TheWindowsCheckShowsHowFarItIsAndStops) {
    const std::string held = folder.file("hold");
    ::setenv("KELVANORIX_FIXTURE_HOLD", held.c_str(), 1);
    load(testing::fixturePath("holdsOnC4"));
    window.CheckBox2->click();    // C3..C4
    window.StepBox->setValue(12); // roots C3 and C4: the check plays C3, F#3 and C4
    saveAs("Held", true);
    window.Button1Click();
    ASSERT_FALSE(window.CheckButton->isHidden()) << window.ResultLabel->text().toStdString();
    const std::string bank = testing::readFile(folder.file("Held.sf2"));
    folder.write("hold", "");
    std::atomic<bool> over{false};
    std::thread letGo([&] {
        for (int waited = 0; waited < 600 && !over; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::filesystem::remove(held);
    });
    std::vector<QString> statuses;
    int largestBar = 0;
    bool stopAsked = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (statuses.empty() || statuses.back() != window.Label7->text())
            statuses.push_back(window.Label7->text());
        largestBar = std::max(largestBar, window.ProgressBar1->value());
        if (!stopAsked && window.Label7->text().startsWith("Checking: recording C-4 (")) {
            stopAsked = true;
            EXPECT_EQ(window.Button1->text(), "&Stop");
            window.Button1->click();
        }
    });
    watcher.start(10);
    messages.messages.clear();
    window.CheckButton->click();
    watcher.stop();
    over = true;
    letGo.join();
    ::unsetenv("KELVANORIX_FIXTURE_HOLD");
    EXPECT_TRUE(stopAsked);
    EXPECT_FALSE(window.dumping());
    EXPECT_EQ(window.Button1->text(), "&Dump");
    EXPECT_EQ(window.Label7->text(), "The check was stopped.");
    EXPECT_TRUE(messages.messages.empty()) << messageTexts().front();
    EXPECT_FALSE(std::filesystem::exists(folder.file("Held.check.json")));
    EXPECT_EQ(testing::readFile(folder.file("Held.sf2")), bank);
    // Key by key, each the status until the next; the plugin waited on the last of 3 keys, before
    // the bank's play.
    const auto checking = std::count_if(statuses.begin(), statuses.end(), [](const QString& text) {
        return text.startsWith("Checking: recording ");
    });
    EXPECT_GE(checking, 2);
    EXPECT_TRUE(statuses.back().startsWith("Checking: recording C-4 (3 of 4)"))
        << statuses.back().toStdString();
    EXPECT_EQ(largestBar, window.ProgressBar1->maximum() / 2); // at the third of four steps

    window.CheckButton->click();
    EXPECT_TRUE(messages.messages.empty()) << messageTexts().front();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("Held.check.json")));
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<checkReportDialog*>(widget))
            dialog->close();
}

// A sound opened from a preset file is what the dump records (the recorder's parameters are
// its levels): its preset shows "(edited)" until another is picked, the dump keeps the sound
// beside its files, and Save sound writes it. In a worker and in this process alike.
TEST_F(DumpButton, OpenedSoundsAreDumpedAndSaved) {
    soundState quiet;
    quiet.pluginId = 0x4B76; // the fixtures'
    quiet.parameterCount = 2;
    quiet.programs = {{"Quiet", {0.25f, 0.125f}}};
    const std::vector<unsigned char> bytes = vstPresetFile::write(quiet);
    const std::string file = folder.write("quiet.fxp", std::string(bytes.begin(), bytes.end()));
    const std::string worker = window.workerProgram;
    for (const bool inWorker : {true, false}) {
        window.workerProgram = inWorker ? worker : std::string();
        loadRecorder();
        window.Edit2->setText("20"); // longer than the fade at the end of every file
        window.ComboBox5->setCurrentIndex(1);
        window.ComboBox5Select(1);
        window.chooseSoundFile = [&file] { return QString::fromStdString(file); };
        window.OpenSoundClick();
        ASSERT_TRUE(messages.messages.empty()) << messageTexts().front();
        EXPECT_EQ(window.ComboBox5->currentText(), "1: Program 1 (edited)");
        EXPECT_EQ(window.ComboBox5->itemText(0), "0: Program 0");

        const QString name = inWorker ? "In a worker" : "Here";
        saveAs(name, false);
        window.Button1Click();
        const testing::stereo s = testing::readWav(folder.file(name.toStdString() + "_C-3.wav"));
        ASSERT_FALSE(s.left.empty());
        EXPECT_NEAR(s.left[10], 0.25f, 1e-4f) << inWorker;
        EXPECT_NEAR(s.right[10], 0.125f, 1e-4f) << inWorker;
        std::string error;
        const std::optional<soundState> kept =
            vstPresetFile::read(testing::readFile(folder.file(name.toStdString() + ".fxp")), error);
        ASSERT_TRUE(kept) << error;
        EXPECT_EQ(kept->programs[0].parameters, quiet.programs[0].parameters);

        const std::string saved = folder.file(name.toStdString() + " saved.fxp");
        window.chooseSoundTarget = [&saved] { return QString::fromStdString(saved); };
        window.SaveSoundClick();
        ASSERT_TRUE(messages.messages.empty()) << messageTexts().front();
        const std::optional<soundState> again =
            vstPresetFile::read(testing::readFile(saved), error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->programs[0].parameters, quiet.programs[0].parameters);

        // Another preset: the plugin's own. (A plugin in this process has taken the sound into
        // its program 1, name and all, as a plugin that loads a preset does.)
        window.ComboBox5->setCurrentIndex(2);
        window.ComboBox5Select(2);
        EXPECT_EQ(window.ComboBox5->itemText(1).indexOf("(edited)"), -1);
        EXPECT_EQ(window.ComboBox5->currentText(), "2: Program 2");
    }
    // Another plugin's file is refused, and the presets stay as they are.
    quiet.pluginId = 0x12345678;
    const std::vector<unsigned char> other = vstPresetFile::write(quiet);
    const std::string otherFile =
        folder.write("other.fxp", std::string(other.begin(), other.end()));
    window.chooseSoundFile = [&otherFile] { return QString::fromStdString(otherFile); };
    window.OpenSoundClick();
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_NE(messageTexts()[0].find("it is for the plugin with ID 305419896"), std::string::npos)
        << messageTexts()[0];
    EXPECT_EQ(window.ComboBox5->currentText().indexOf("(edited)"), -1);
}

// Every rate of the rate box records, in a worker and in this process: the files are at the
// rate chosen.
TEST_F(DumpButton, EveryRateRecordsInAWorkerAndInThisProcess) {
    const std::string worker = window.workerProgram;
    for (const bool inWorker : {true, false}) {
        window.workerProgram = inWorker ? worker : std::string();
        // The demo instrument sounds at once (a silent plugin is probed for its warm-up for
        // as long as that may last), in short notes.
        load(testing::demoPluginPath());
        window.Edit1->setText("20");
        window.Edit2->setText("40");
        if (window.CheckBox1->isChecked())
            window.CheckBox1->click();
        for (int index = 0; index < window.RateBox->count(); ++index) {
            messages.messages.clear();
            window.RateBox->setCurrentIndex(index);
            const std::string name = "Rate " + std::to_string(index) + (inWorker ? " w" : "");
            saveAs(QString::fromStdString(name), false);
            window.Button1Click();
            EXPECT_TRUE(messages.messages.empty()) << inWorker << ": " << messageTexts().front();
            SF_INFO info{};
            SNDFILE* const file = sf_open(folder.file(name + "_C-3.wav").c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr) << name;
            sf_close(file);
            EXPECT_EQ(std::to_string(info.samplerate) + " Hz",
                      window.RateBox->itemText(index).toStdString())
                << name;
        }
    }
}

// A sound forgotten (another preset picked) is not dumped, though the worker that saved it is
// the one that records next.
TEST_F(DumpButton, AForgottenSoundIsNotDumped) {
    load(testing::demoPluginPath());
    window.ComboBox5->setCurrentIndex(2);
    window.ComboBox5Select(2);
    saveAs("Reference", false);
    window.Button1Click();
    const std::string reference = testing::readFile(folder.file("Reference_C-3.wav"));
    ASSERT_FALSE(reference.empty());

    soundState odd;
    odd.pluginId = 0x4B764465; // 'KvDe'
    odd.parameterCount = 7;
    odd.programs = {{"Odd", std::vector<float>(7, 0.9f)}};
    const std::vector<unsigned char> bytes = vstPresetFile::write(odd);
    const std::string file = folder.write("odd.fxp", std::string(bytes.begin(), bytes.end()));
    window.ComboBox5->setCurrentIndex(1);
    window.ComboBox5Select(1);
    window.chooseSoundFile = [&file] { return QString::fromStdString(file); };
    window.OpenSoundClick();
    const std::string saved = folder.file("saved.fxp");
    window.chooseSoundTarget = [&saved] { return QString::fromStdString(saved); };
    window.SaveSoundClick(); // a worker loads the plugin, takes the sound and keeps it
    ASSERT_TRUE(messages.messages.empty()) << messageTexts().front();

    window.ComboBox5->setCurrentIndex(2);
    window.ComboBox5Select(2);
    saveAs("Again", false);
    window.Button1Click();
    EXPECT_TRUE(testing::readFile(folder.file("Again_C-3.wav")) == reference);
}

// The note time is offered only without note-end detection, the velocity only without layers.
TEST_F(DumpButton, ControlsTheDumpWouldNotUseAreOff) {
    loadRecorder(); // detection off
    EXPECT_TRUE(window.Edit2->isEnabled());
    window.CheckBox1->click();
    EXPECT_FALSE(window.Edit2->isEnabled());
    EXPECT_TRUE(window.Edit3->isEnabled());
    window.LayersEdit->setText("40,127");
    EXPECT_FALSE(window.Edit3->isEnabled());
    window.LayersEdit->clear();
    EXPECT_TRUE(window.Edit3->isEnabled());
}

// A dump whose every note came out silent (the recorder fixture makes no sound; LSP's sampler
// has no samples loaded) is said to have failed, in a message and in the summary, whatever it
// wrote, and offers no instrument to play; one note that sounds is a dump like any other.
TEST_F(DumpButton, ADumpOfSilenceFails) {
    const std::string silence = "The plugin gave no sound: not one note of the dump sounded, so "
                                "there is no instrument to make.";
    window.confirmReplace = [](const QString&) { return true; };
    const struct {
        std::string plugin;
        bool bank;
    } rows[] = {{testing::fixturePath("recorder"), true},
                {testing::fixturePath("recorder"), false},
                {"/usr/lib/vst/lsp-plugins/sampler-stereo.so", true}};
    for (const auto& [plugin, bank] : rows) {
        loadRecorder();
        load(plugin);
        ASSERT_TRUE(messages.messages.empty()) << messageTexts().front();
        saveAs("Silence", bank);
        window.Button1Click();
        EXPECT_EQ(messageTexts(), std::vector<std::string>{silence}) << plugin;
        const std::string said = window.ResultLabel->text().toStdString();
        EXPECT_EQ(said.rfind("The dump failed. Wrote ", 0), 0u) << said;
        EXPECT_NE(said.find(silence), std::string::npos) << said;
        EXPECT_FALSE(window.SoundBox->InstrumentButton->isEnabled()) << plugin;
        messages.messages.clear();
    }
    load(testing::fixturePath("neverSilent"));
    saveAs("Sound", true);
    window.Button1Click();
    EXPECT_TRUE(messages.messages.empty()) << messageTexts().front();
    EXPECT_EQ(window.ResultLabel->text().toStdString().rfind("Wrote ", 0), 0u);
    EXPECT_TRUE(window.SoundBox->InstrumentButton->isEnabled());
}

// A bank of float samples is refused, as the command line refuses it; WAV files take them.
TEST_F(DumpButton, ABankRefusesFloatSamples) {
    loadRecorder("neverSilent");        // a dump of nothing but silence fails
    window.BitsBox->setCurrentIndex(2); // 32-bit float
    saveAs("Bank", true);
    window.Button1Click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"A bank holds 16 or 24 bits: 32-bit float "
                                                       "is for WAV and SFZ files."});
    EXPECT_TRUE(written().empty());
    messages.messages.clear();
    saveAs("Files", false);
    window.Button1Click();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(written(), std::vector<std::string>{"Files_C-3.wav"});
}

TEST_F(DumpButton, NoPluginNoDialog) {
    dialogs.onNextDialog([](TForm2& dialog) { dialog.Button2->click(); });
    window.Button1Click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"VSTi not loaded!"});
    EXPECT_EQ(dialogs.shown, 0);
}

TEST_F(DumpButton, TheDialogOffersThePresetName) {
    loadRecorder();
    window.ComboBox5->setCurrentIndex(1);
    QString offered;
    dialogs.onNextDialog([&offered](TForm2& dialog) {
        offered = dialog.Edit1->text();
        dialog.Button2->click();
    });
    window.Button1Click();
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(offered.toStdString(), "Program 1");
    EXPECT_TRUE(written().empty()); // cancelled: nothing written
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(DumpButton, SaveWritesIntoTheChosenFolder) {
    loadRecorder();
    saveAs("Take one", true);
    window.Button1Click();
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(written(), std::vector<std::string>{"Take one.sf2"});
    EXPECT_EQ(window.ProgressBar1->value(), 100);
    EXPECT_FALSE(window.dumping());
    EXPECT_EQ(window.Button1->text(), "&Dump");
    EXPECT_TRUE(window.GroupBox1->isEnabled());

    window.CheckBox2->click(); // a range, C3..C4
    saveAs("Take", false);
    window.Button1Click();
    EXPECT_EQ(written().size(), 14u);
}

TEST_F(DumpButton, StartAboveEndWarnsAfterTheDialog) {
    loadRecorder();
    window.CheckBox2->click();
    window.ComboBox2->setCurrentIndex(5);
    int dialogsBeforeMessage = -1;
    messages.messages.clear();
    dialogs.onNextDialog([&](TForm2& dialog) {
        dialogsBeforeMessage = static_cast<int>(messages.messages.size());
        dialog.Edit1->setText("Backwards");
        dialog.offerFormats({outputFormat::wavSeries});
        dialog.Button1->click();
    });
    window.Button1Click();
    EXPECT_EQ(dialogsBeforeMessage, 0);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Incorrect notes!"});
    EXPECT_TRUE(written().empty());
}

// A plugin that throws while recording C#3: in this process it ends the dump with its text and
// nothing is written; in a worker it costs C#3 only. Either way the window stays and dumps
// again.
TEST_F(DumpButton, AnExceptionFromThePluginIsShown) {
    struct row {
        bool inWorker;
        std::string says;
        std::vector<std::string> written;
    };
    const std::vector<row> rows = {
        {false, "The dump failed while recording C#3: the fixture throws on note 49", {}},
        {true,
         "The plugin crashed while recording C#3 (signal 6); these notes were skipped: C#3.",
         {"Take.sf2"}},
    };
    const std::string worker = window.workerProgram;
    // Each dump starts with no file of its own there (the kept sound is one), so nothing asks.
    const auto removeTake = [this] {
        for (const char* file : {"/Take.sf2", "/Take.fxp"})
            std::filesystem::remove_all(folder.path() + file);
    };
    for (const row& r : rows) {
        removeTake();
        messages.messages.clear();
        window.workerProgram = r.inWorker ? worker : std::string();
        load(testing::fixturePath("throws"));
        window.Edit1->setText("0");
        window.Edit2->setText("2");
        if (window.CheckBox1->isChecked())
            window.CheckBox1->click();
        if (window.CheckBox2->isChecked())
            window.CheckBox2->click(); // the range C3..C4 reaches the throwing C#3
        saveAs("Take", true);
        window.Button1->click();
        EXPECT_EQ(messageTexts(), std::vector<std::string>{r.says});
        EXPECT_EQ(written(), r.written);
        EXPECT_FALSE(window.dumping());
        EXPECT_EQ(window.Button1->text(), "&Dump");

        removeTake();
        loadRecorder();
        saveAs("Take", true);
        window.Button1->click();
        EXPECT_EQ(written(), std::vector<std::string>{"Take.sf2"});
    }
}

// A plugin that crashes while it loads is found in a worker; the window says so and keeps what
// it had loaded.
TEST_F(DumpButton, APluginThatCrashesWhileLoadingIsShown) {
    load(testing::demoPluginPath());
    load(testing::fixturePath("crashesOnLoad"));
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"The plugin crashed while loading (signal 11)."});
    EXPECT_EQ(window.windowTitle(), "Kelvanorix - Kelvanorix Demo");
    EXPECT_EQ(window.ComboBox5->count(), 6);
}

// A Windows plugin loads in the Windows worker under Wine, where there is a Windows build: the
// window shows its programs, and a dump records what the Linux build records.
TEST_F(DumpButton, AWindowsPluginLoadsAndDumpsUnderWine) {
    const char* windowsBuild = std::getenv("KELVANORIX_WINDOWS_BUILD");
    if (!windowsBuild)
        GTEST_SKIP() << "no Windows build given";
    const std::string dll = std::string(windowsBuild) + "/plugins/kelvanorix-demo.dll";
    load(dll);
    ASSERT_TRUE(messages.messages.empty()) << messageTexts().front();
    EXPECT_EQ(window.windowTitle(), "Kelvanorix - Kelvanorix Demo");
    ASSERT_EQ(window.ComboBox5->count(), 6);
    EXPECT_EQ(window.ComboBox5->itemText(5), "5: Organ");
    window.ComboBox5->setCurrentIndex(5);
    saveAs("Organ on Windows", false); // WAV files: a bank's dither goes on from bank to bank
    window.Button1Click();
    load(testing::demoPluginPath());
    window.ComboBox5->setCurrentIndex(5);
    saveAs("Organ on Linux", false);
    window.Button1Click();
    EXPECT_EQ(written(),
              (std::vector<std::string>{"Organ on Linux_C-3.wav", "Organ on Windows_C-3.wav"}));
    const std::string windows = testing::readFile(folder.file("Organ on Windows_C-3.wav"));
    EXPECT_FALSE(windows.empty());
    EXPECT_TRUE(windows == testing::readFile(folder.file("Organ on Linux_C-3.wav")));

    // Only the worker can load it.
    window.workerProgram.clear();
    load(dll);
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_NE(messageTexts()[0].find("cannot be loaded in this process"), std::string::npos)
        << messageTexts()[0];
}

// The processes this one started that still run (or wait to be reaped).
int childrenLeft() {
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line == "PPid:\t" + std::to_string(getpid()))
                ++left;
    }
    return left;
}

// The question closing the window asks while a dump runs, answered with Yes or No; false when
// none is shown.
bool answerCloseQuestion(TForm1& window, QMessageBox::StandardButton answer) {
    for (QMessageBox* box : window.findChildren<QMessageBox*>())
        if (box->isVisible() && box->text() == "A dump is running. Stop it and close the window?") {
            box->button(answer)->click();
            return true;
        }
    return false;
}

// Escape stops a dump; closing the window asks first, and the dump runs on while it asks and
// after No; Yes stops it. Either way the worker is ended and no file is left, and after Yes the
// window closes.
TEST_F(DumpButton, StoppingLeavesNoIncompleteFile) {
    for (const bool byClosing : {false, true}) {
        loadRecorder();
        window.show();
        window.Edit2->setText("6000000"); // 100 minutes of audio: long enough to be stopped
        saveAs("Long", false);
        int childrenWhileDumping = 0;
        bool refused = false;
        QTimer::singleShot(300, [&] {
            EXPECT_TRUE(window.dumping());
            EXPECT_EQ(window.Button1->text(), "&Stop");
            EXPECT_FALSE(window.GroupBox2->isEnabled());
            childrenWhileDumping = childrenLeft();
            if (!byClosing) {
                QTest::keyClick(&window, Qt::Key_Escape);
                return;
            }
            window.close();
            window.close(); // asked once, however often
            EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1u);
            QTimer::singleShot(300, [&] {
                EXPECT_TRUE(window.dumping());
                refused = answerCloseQuestion(window, QMessageBox::No);
                QTimer::singleShot(300, [&] {
                    EXPECT_TRUE(window.dumping());
                    EXPECT_TRUE(window.isVisible());
                    window.close();
                    QTimer::singleShot(
                        100, [&] { EXPECT_TRUE(answerCloseQuestion(window, QMessageBox::Yes)); });
                });
            });
        });
        window.Button1Click();
        EXPECT_EQ(refused, byClosing);
        EXPECT_EQ(childrenWhileDumping, 1) << byClosing;
        EXPECT_EQ(childrenLeft(), 0) << byClosing;
        EXPECT_FALSE(window.dumping());
        EXPECT_EQ(window.isVisible(), !byClosing);
        EXPECT_TRUE(written().empty());
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(window.Button1->text(), "&Dump");
    }
}

} // namespace
} // namespace kelvanorix
