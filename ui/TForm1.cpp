#include "ui/TForm1.h"

#include "dump/dumpEngine.h"
#include "dump/pluginFolders.h"
#include "dump/pluginLoading.h"
#include "dump/soundKeeper.h"
#include "dump/writerRecord.h"
#include "platform/floatingPoint.h"
#include "platform/paths.h"
#include "platform/temporaryFile.h"
#include "platform/userMessage.h"
#include "record/dumpPlan.h"
#include "record/pluginKinds.h"
#include "record/pluginMachines.h"
#include "record/programChoice.h"
#include "record/soundFile.h"
#include "ui/TForm2.h"
#include "ui/TForm3.h"
#include "ui/computerKeys.h"
#include "ui/externalDialog.h"
#include "ui/howToPage.h"
#include "ui/keyboardStrip.h"
#include "ui/pluginChooser.h"
#include "ui/recordingDialog.h"
#include "ui/soundPanel.h"
#include "ui/windowObserver.h"
#include "workers/pluginScan.h"
#include "workers/workerPool.h"

#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace kelvanorix {

namespace {

const char* const caption = "Kelvanorix";
const char* const currentSoundItem = "The synth's current sound";

#ifdef _WIN32
const char* const pluginFilter = "Plugin (*.dll *.vst3 *.clap)";
#else
// Windows plugins load too, in the Windows worker under Wine; a VST3 bundle is chosen by the
// library inside it (Contents/x86_64-linux/NAME.so).
const char* const pluginFilter = "Plugin (*.so *.dll *.clap)";
#endif
const char* const soundFilter = "Sound (*.fxp *.fxb *.vstpreset)";

// What a finished dump says: how many files, where, how long it took, and what went wrong.
QString summary(const windowObserver& observer, const std::string& folder, double seconds,
                dumpResult result) {
    QString text;
    if (result == dumpResult::stopped)
        text = "Stopped. ";
    else if (result == dumpResult::failed || result == dumpResult::incomplete)
        text = "The dump failed. ";
    const auto count = static_cast<int>(observer.files.size());
    text += QString("Wrote %1 file%2 to %3 in %4 s.")
                .arg(count)
                .arg(count == 1 ? "" : "s")
                .arg(QString::fromStdString(folder))
                .arg(seconds, 0, 'f', 1);
    for (const std::string& message : observer.messages)
        text += " " + QString::fromStdString(message);
    return text;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(caption);
    buildControls();
    host.emplace(pluginMachines());
    wavOut.emplace();
    setupFloatingPoint();
    connectControls();
    CheckBox2->setChecked(true);
    CheckBox1->setChecked(true);
    DefaultsButtonClick();
    // The first open dialog starts where the demo instrument is.
    pluginFolder = QDir(QCoreApplication::applicationDirPath() + "/../plugins").absolutePath();
    choosePluginFile = [this] { return askForPlugin(); };
    chooseSoundFile = [this] {
        return QFileDialog::getOpenFileName(this, "Open sound", pluginFolder, soundFilter);
    };
    chooseSoundTarget = [this] {
        return QFileDialog::getSaveFileName(this, "Save sound", pluginFolder, soundFilter);
    };
    openFolder = [](const QString& folder) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            userMessage("No file manager could show the folder. The files are in " +
                            QDir::toNativeSeparators(folder).toStdString() + ".",
                        caption);
    };
    confirmReplace = [this](const QString& question) {
        return QMessageBox::question(this, caption, question) == QMessageBox::Yes;
    };
    confirmResume = confirmReplace;
    playFile = [this](const QString& file) {
        if (QMediaDevices::defaultAudioOutput().isNull())
            return false;
        if (!player) {
            player = new QMediaPlayer(this);
            player->setAudioOutput(new QAudioOutput(player));
        }
        player->setSource(QUrl::fromLocalFile(file));
        player->play();
        return true;
    };
    workerProgram = siblingProgram("kelvanorix-worker");
    spares = std::make_unique<spareWorkers>();
    SoundBox->currentSettings = [this] { return controlSettings(); };
    SoundBox->currentProgram = [this] {
        const machineBody* const machine = host->machineAt(machineHost::masterSlot);
        return machine && machine->nPrograms > 0 ? machine->currentProgram : -1;
    };
    SoundBox->soundEdited = [this](std::unique_ptr<temporaryFile> file) {
        adoptEditedSound(std::move(file));
    };
    if (const QScreen* shown = screen())
        fitScreen(shown->availableGeometry());
    updateStatus();
}

TForm1::~TForm1() {
    wavOut.reset();
    host.reset();
}

void TForm1::connectControls() {
    // The handlers that call into the plugin show what it throws instead of ending the program.
    connect(ComboBox5, &QComboBox::activated, this,
            [this](int index) { showingErrors([this, index] { ComboBox5Select(index); }); });
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(Button1, &QPushButton::clicked, this,
            [this] { showingErrors([this] { Button1Click(); }); });
    connect(DefaultsButton, &QPushButton::clicked, this, &TForm1::DefaultsButtonClick);
    connect(MultisampleButton, &QPushButton::clicked, this, &TForm1::MultisampleButtonClick);
    connect(OpenFolderButton, &QPushButton::clicked, this,
            [this] { openFolder(QString::fromStdString(lastFolder)); });
    connect(CheckButton, &QPushButton::clicked, this,
            [this] { showingErrors([this] { checkLastDump(); }); });
    connect(Strip, &keyboardStrip::recordingClicked, this, &TForm1::showRecording);
    connect(Strip, &keyboardStrip::keyPressed, this, [this](int note) { playKey(note, true); });
    connect(Strip, &keyboardStrip::keyReleased, this, [this](int note) { playKey(note, false); });
    connect(PresetFilter, &QLineEdit::textChanged, this,
            [this] { showingErrors([this] { fillPresets(); }); });
    // Every change of a setting may change what the status line says.
    for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ResponseBox})
        connect(box, &QComboBox::currentIndexChanged, this, &TForm1::updateStatus);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, PresetList, LayersEdit, MaxNoteEdit})
        connect(edit, &QLineEdit::textChanged, this, &TForm1::updateStatus);
    for (QSpinBox* box : {StepBox, LayerCountBox, RoundRobinBox})
        connect(box, &QSpinBox::valueChanged, this, &TForm1::updateStatus);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::updateStatus);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::updateStatus);
}

QString TForm1::askForPlugin() {
    if (!installed) {
        ProgressBar1->setFormat("Looking for instruments…");
        ProgressBar1->repaint();
        dumpSettings scanning;
        scanning.workerProgram = workerProgram;
        // Each instrument is played a note, so that the list can mark those that need samples
        // or a preset loaded first.
        installed = scanPlugins(scanning, pluginFolders(), true);
        std::erase_if(*installed,
                      [](const installedPlugin& p) { return p.kind != kindInstrument; });
        ProgressBar1->resetFormat();
    }
    pluginChooser chooser(this, *installed, [this] { return browseForPlugin(); });
    return chooser.exec() == QDialog::Accepted ? chooser.chosen() : QString();
}

QString TForm1::browseForPlugin() {
    // Qt's own dialog: its places are ours to fill with the folders plugins are installed in.
    QFileDialog dialog(this, QString(), pluginFolder, pluginFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QList<QUrl> places = dialog.sidebarUrls();
    for (const std::string& folder : pluginFolders())
        places.append(QUrl::fromLocalFile(QString::fromStdString(folder)));
    dialog.setSidebarUrls(places);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().front();
    if (!path.isEmpty())
        pluginFolder = QFileInfo(path).absolutePath();
    return path;
}

void TForm1::showingErrors(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        userMessage(error.what(), caption);
    } catch (...) {
        userMessage("An exception of unknown type ended the action.", caption);
    }
}

void TForm1::LoadVSTplugin1Click() {
    if (const QString path = choosePluginFile(); !path.isEmpty())
        loadPlugin(path);
}

void TForm1::ExternalInstrumentClick() {
    std::string why;
    const std::optional<jackPorts> ports = listJackPorts(why);
    if (!ports) {
        userMessage("No external instrument can be played: " + why + ".", caption);
        return;
    }
    externalDialog dialog(this, *ports);
    if (dialog.exec() == QDialog::Accepted)
        loadPlugin(QString::fromStdString(dialog.pluginText()));
}

void TForm1::loadPlugin(const QString& path) {
    const std::string file = path.toLocal8Bit().constData();
    workerSetup setup;
    setup.worker = workerProgram;
    setup.showStep = [this](const std::string& step) {
        ProgressBar1->setFormat(QString::fromStdString(step));
        ProgressBar1->repaint();
    };
    // Each plugin's load decides afresh: what an instrument played in real time asked (one job
    // in this process, its own rate) is not the next plugin's.
    dumpSettings choices;
    const bool loaded = loadForDumps(*host, *spares, file, setup, choices);
    ProgressBar1->resetFormat();
    // A plugin refused leaves the one loaded before as it was, and its last dump's summary.
    if (!loaded) {
        updateStatus();
        return;
    }
    loadedWith = choices;
    SoundBox->forgetPlugin();
    // What the last dump wrote is another plugin's: it is no longer said under this one.
    ResultLabel->clear();
    ResultLabel->hide();
    OpenFolderButton->hide();
    CheckButton->hide();
    lastCheckable.reset();
    lastPlugin = path;
    std::string whyNot;
    const pluginKind* const kind = kindOf(referenceFor(file, whyNot));
    currentSoundOffered = kind && kind->keepsItsSoundUnasked();
    currentSoundChosen = currentSoundOffered;
    const machineBody& machine = *host->machineAt(machineHost::masterSlot);
    setWindowTitle(QString(caption) + " - " + QString::fromLocal8Bit(machine.name));
    forgetSound();
    fillPresets();
    updateStatus();
}

void TForm1::fillPresets() {
    const machineBody* const machine = host->machineAt(machineHost::masterSlot);
    const int selected = currentSoundChosen ? -1 : machine ? machine->currentProgram : 0;
    ComboBox5->clear();
    if (!machine)
        return;
    const QString filter = PresetFilter->text().trimmed();
    // Shown whatever the filter: a filter that hid it would choose a program, and the program
    // change would throw the sound away.
    if (currentSoundOffered)
        ComboBox5->addItem(currentSoundItem, -1);
    for (int i = 0; i < machine->nPrograms; ++i) {
        QString item = QString("%1: %2").arg(i).arg(
            QString::fromLocal8Bit(machine->programNames[static_cast<std::size_t>(i)].data()));
        if (soundCopy && (soundIsBank || i == selected))
            item += " (edited)";
        if (filter.isEmpty() || item.contains(filter, Qt::CaseInsensitive))
            ComboBox5->addItem(item, i);
    }
    const int kept = ComboBox5->findData(selected);
    ComboBox5->setCurrentIndex(kept >= 0 ? kept : 0);
    // A preset that no longer shows is not the one dumped: the first that shows is.
    if (kept < 0 && ComboBox5->count() > 0)
        ComboBox5Select(0);
}

int TForm1::programAt(int index) const {
    return index >= 0 && index < ComboBox5->count() ? ComboBox5->itemData(index).toInt() : index;
}

void TForm1::ComboBox5Select(int index) {
    machineBody* const machine = host->machineAt(machineHost::masterSlot);
    if (!machine)
        return;
    const int program = programAt(index);
    const bool leavesSound = soundCopy && !soundIsBank && program != machine->currentProgram;
    currentSoundChosen = program < 0;
    if (program >= 0)
        machine->setProgram(program);
    // Another preset is that preset as the plugin has it, not the sound opened for the last.
    if (leavesSound) {
        forgetSound();
        fillPresets();
    }
    SoundBox->soundChanged();
}

void TForm1::adoptEditedSound(std::unique_ptr<temporaryFile> file) {
    soundCopy = std::move(file);
    soundIsBank = false;
    fillPresets();
    updateStatus();
}

void TForm1::playKey(int note, bool down) {
    if (!SoundBox->listening())
        return;
    const long velocity = editNumber(Edit3->text().toStdString());
    SoundBox->press(note, down ? static_cast<int>(std::clamp(velocity, 1L, 127L)) : 0);
    Strip->showHeld(note, down);
}

void TForm1::forgetSound() {
    soundCopy.reset();
    soundIsBank = false;
}

std::string TForm1::askWithPlugin(const std::function<QString()>& ask) {
    if (host->isSlotFree(machineHost::masterSlot)) {
        userMessage("VSTi not loaded!", caption);
        return {};
    }
    return ask().toLocal8Bit().constData();
}

void TForm1::OpenSoundClick() {
    const std::string file = askWithPlugin(chooseSoundFile);
    if (file.empty())
        return;
    const machineBody& machine = *host->machineAt(machineHost::masterSlot);
    std::optional<soundState> sound;
    std::unique_ptr<temporaryFile> copy;
    if (const std::string error = copySoundFile(file, machine, false, sound, copy);
        !error.empty()) {
        userMessage("Cannot use the sound file \"" + file + "\": " + error + ".", caption);
        return;
    }
    soundCopy = std::move(copy);
    soundIsBank = sound->bank;
    fillPresets();
    updateStatus();
    SoundBox->soundChanged();
}

void TForm1::SaveSoundClick() {
    const std::string file = askWithPlugin(chooseSoundTarget);
    if (file.empty())
        return;
    machineBody& machine = *host->machineAt(machineHost::masterSlot);
    const bool bank = std::filesystem::path(file).extension() == ".fxb";
    const int program = machine.nPrograms > 0 ? machine.currentProgram : -1;
    if (const std::string error =
            saveSound(machine, *spares, controlSettings(), program, bank, file);
        !error.empty())
        userMessage("Cannot write the file \"" + file + "\": " + error + ".", caption);
}

void TForm1::CheckBox2Click() {
    singleNote = !singleNote;
    ComboBox3->setEnabled(!singleNote);
    ComboBox4->setEnabled(!singleNote);
}

void TForm1::CheckBox1Click() {
    detectNoteEnd = CheckBox1->isChecked();
}

void TForm1::About1Click() {
    TForm3 about(this);
    about.exec();
}

void TForm1::HowTo1Click() {
    if (!howTo)
        howTo = new howToPage(this);
    howTo->show();
    howTo->raise();
}

void TForm1::Button1Click() {
    if (dumpRunning) {
        stopDump();
        return;
    }
    if (host->isSlotFree(machineHost::masterSlot)) {
        userMessage("VSTi not loaded!", caption);
        return;
    }
    TForm2 dialog(this);
    if (const QString problem = inputProblem(); !problem.isEmpty()) {
        userMessage(problem.toStdString(), caption);
        return;
    }
    // A plugin without programs offers no name; the user types one. Several presets offer the
    // plugin's.
    const machineBody& machine = *host->machineAt(machineHost::masterSlot);
    const int program = programAt(ComboBox5->currentIndex());
    // With the Filter hiding every preset the plugin's own program is the one dumped.
    if (!PresetList->text().trimmed().isEmpty())
        dialog.Edit1->setText(QString::fromStdString(bankBaseName(machine, 0)));
    else if (machine.nPrograms > 0)
        dialog.Edit1->setText(QString::fromStdString(programBaseName(
            machine, ComboBox5->currentIndex() >= 0 ? program : machine.currentProgram)));
    dialog.offerFormats(lastFormats);
    dumpSettings settings;
    // "No" to replacing files is "not these": the dialog comes back for another name or folder.
    do {
        if (dialog.exec() == QDialog::Accepted)
            lastFormats = dialog.outFormats;
        else
            dialog.outBaseName.clear(); // however it was closed, nothing is written
        // The editor's sound as it is now is the sound dumped.
        SoundBox->collectSound();
        settings = readSettings(dialog);
        // As on the command line: a bank of float samples is refused, not quietly made 24-bit.
        if (!settings.outBaseName.empty() && !samplesFit(settings)) {
            userMessage("A bank holds 16 or 24 bits: 32-bit float is for WAV and SFZ files.",
                        caption);
            return;
        }
    } while (!settings.outBaseName.empty() && !mayReplace(settings));
    runDump(settings);
}

dumpPlan TForm1::planOf(const dumpSettings& settings) const {
    const machineBody& machine = *host->machineAt(machineHost::masterSlot);
    std::vector<std::string> names;
    for (const int number : settings.programs)
        names.push_back(machine.programNames[static_cast<std::size_t>(number)].data());
    return dumpPlan(settings, names);
}

void TForm1::runDump(const dumpSettings& asked) {
    dumpSettings settings = asked;
    // Whatever the format, what the dump made can be played here: WAV files, SFZ and Decent
    // Sampler instruments through a bank of the same recordings.
    std::unique_ptr<temporaryFile> preview;
    if (!writes(settings, outputFormat::soundFont) && !settings.outBaseName.empty()) {
        preview = std::make_unique<temporaryFile>();
        if (preview->isOpen())
            settings.previewBank = preview->path();
    }
    setDumping(true);
    // The strip shows this dump's recordings, each filled in as it is finished.
    if (!settings.outBaseName.empty()) {
        const dumpPlan plan = planOf(settings);
        Strip->showPlan(plan);
        Strip->clearRecordings();
        // WAV and SFZ outputs give each recording a file: the first of them is shown.
        recordingFiles.clear();
        for (const outputFormat format : formatsOf(settings))
            if (factsOf(format).recordingFiles && recordingFiles.empty())
                for (std::size_t i = 0; i < plan.recordings.size(); ++i)
                    recordingFiles.push_back(QString::fromStdString(joinPath(
                        recordingFolder(withFormat(settings, format)), plan.wavFileName(i))));
    }
    windowObserver observer(*ProgressBar1, *Label7, *Strip, stopAsked);
    QElapsedTimer took;
    took.start();
    // The sound recorded is kept beside the recordings, as the command line keeps it.
    machineBody* const machine = host->machineAt(machineHost::masterSlot);
    const bool onePreset = machine && machine->nPrograms > 0 && settings.programs.empty();
    soundKeeper sound(settings, *spares, onePreset ? machine->currentProgram : -1);
    if (machine && !settings.outBaseName.empty())
        sound.beforeDump();
    const dumpResult result = dumpEngine(*host, *wavOut, observer, spares.get()).run(settings);
    // An incomplete dump's files play; the sound beside them is the one they hold.
    const bool made = result == dumpResult::written || result == dumpResult::incomplete;
    if (machine && made && sound.keeps()) {
        std::string error;
        if (const std::string path = sound.afterDump(*machine, error); error.empty())
            observer.fileWritten(path);
        else
            observer.message("Cannot write the file \"" + path + "\": " + error + ".");
    }
    // A command-line dump into the same folder then knows these files as this plugin's.
    if (machine && !observer.files.empty())
        if (const std::string error =
                writerRecord(settings.outDirectory)
                    .note(observer.files,
                          dumpWriter(writerText(*machine, settings), settings, planOf(settings)));
            !error.empty())
            observer.message("Cannot note who wrote the files in \"" + settings.outDirectory +
                             "\": " + error + ".");
    setDumping(false);
    updateStatus();
    // A cancelled dialog, or a dump that never started, leaves the last summary as it was.
    if (!settings.outBaseName.empty() && result != dumpResult::noPlugin) {
        lastFolder = settings.outDirectory;
        ResultLabel->setText(summary(observer, settings.outDirectory,
                                     static_cast<double>(took.elapsed()) / 1000.0, result));
        ResultLabel->show();
        OpenFolderButton->setVisible(!observer.files.empty());
        lastCheckable.reset();
        if (made && settings.programs.size() <= 1 &&
            (writes(settings, outputFormat::soundFont) || writes(settings, outputFormat::sfz))) {
            lastCheckable = settings;
            lastCheckable->previewBank.clear();
            lastProgram = machine && machine->nPrograms > 0 ? machine->currentProgram : -1;
            lastProgramName =
                lastProgram >= 0
                    ? machine->programNames[static_cast<std::size_t>(lastProgram)].data()
                    : "";
        }
        CheckButton->setVisible(lastCheckable.has_value());
        std::string bank;
        if (writes(settings, outputFormat::soundFont) && made)
            for (const std::string& file : observer.files)
                if (std::filesystem::path(file).extension() == ".sf2")
                    bank = file;
        std::error_code error;
        if (made && preview && std::filesystem::file_size(preview->path(), error) > 0 && !error)
            bank = preview->path();
        SoundBox->offerInstrument(bank);
        previewBank = std::move(preview);
    }
    if (closeAfterDump) {
        closeAfterDump = false;
        close();
    } else if (result == dumpResult::stopped) {
        offerToFinish(settings);
    }
}

void TForm1::showRecording(int index) {
    if (index < 0 || index >= static_cast<int>(Strip->cells().size()))
        return;
    // A recording with a file of its own is played; one inside a bank is shown.
    const auto at = static_cast<std::size_t>(index);
    if (at < recordingFiles.size() && QFileInfo::exists(recordingFiles[at]) &&
        playFile(recordingFiles[at]))
        return;
    if (!bigger)
        bigger = new recordingDialog(this);
    bigger->show(Strip->cells()[static_cast<std::size_t>(index)]);
}

void TForm1::setDumping(bool on) {
    dumpRunning = on;
    stopAsked = false;
    if (on)
        ProgressBar1->setValue(0);
    for (QWidget* control :
         {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
          static_cast<QWidget*>(GroupBox3), static_cast<QWidget*>(GroupBox4),
          static_cast<QWidget*>(GroupBox5), static_cast<QWidget*>(DefaultsButton),
          static_cast<QWidget*>(SoundBox)})
        control->setEnabled(!on);
    menuBar()->setEnabled(!on);
    Button1->setText(on ? "&Stop" : "&Dump");
}

void TForm1::stopDump() {
    if (dumpRunning)
        stopAsked = true;
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && dumpRunning) {
        stopDump();
        return;
    }
    // The recording shown large closes on Escape wherever the focus is.
    if (event->key() == Qt::Key_Escape && bigger && bigger->isVisible()) {
        bigger->close();
        return;
    }
    // The computer's keys play while something plays, and a key held repeats nothing.
    if (const int note = noteOfKey(event->key());
        note >= 0 && SoundBox->listening() && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            playKey(note, true);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event) {
    if (const int note = noteOfKey(event->key()); note >= 0 && SoundBox->listening()) {
        if (!event->isAutoRepeat())
            playKey(note, false);
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

// Closing during a dump asks first; the window closes once the dump has cleaned up.
void TForm1::closeEvent(QCloseEvent* event) {
    if (dumpRunning) {
        event->ignore();
        askToStopAndClose();
        return;
    }
    QMainWindow::closeEvent(event);
}

// The question waits beside the dump rather than inside it: a modal loop would hold up the
// dump's thread, and with it the workers' answers and a real-time instrument's capture.
void TForm1::askToStopAndClose() {
    if (closeQuestion) {
        closeQuestion->raise();
        return;
    }
    auto* const box = new QMessageBox(QMessageBox::Question, caption,
                                      "A dump is running. Stop it and close the window?",
                                      QMessageBox::Yes | QMessageBox::No, this);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    closeQuestion = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        closeQuestion = nullptr;
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        if (!dumpRunning) {
            close();
            return;
        }
        closeAfterDump = true;
        stopDump();
    });
    box->open();
}

} // namespace kelvanorix
