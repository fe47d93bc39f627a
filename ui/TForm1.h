#pragma once

#include "audiofile/wavWriter.h"
#include "kernel/machineHost.h"
#include "lv2host/lv2Catalogue.h"
#include "record/dumpSettings.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMediaPlayer;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kelvanorix {

class keyboardStrip;
class soundPanel;
class recordingDialog;
class howToPage;
class spareWorkers;
class temporaryFile;
class TForm2;
class dumpPlan;
struct dumpSettings;

// The main window: the settings of a dump in its controls (the seed's, and every option of the
// command line around them), the host whose slot 0 holds the loaded plugin, and the WAV writer
// of the WAV outputs. "&Dump" reads the controls into the dump engine's settings and runs the
// engine, which records in worker processes; while it runs the window repaints, the progress
// bar moves, the strip fills with the recordings, and "&Dump" becomes "&Stop" (Escape stops
// too). The controls are built in TForm1Layout.cpp and read, checked and remembered in
// TForm1Settings.cpp.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls keep the names of the form this window descends from.
    QGroupBox* GroupBox3;         // "Preset"
    QComboBox* ComboBox5;         // the plugin's programs; picking one selects it
    QLabel* Image1;               // the banner
    QGroupBox* GroupBox1;         // "Note range"
    QLabel* Label2;               // "Start"
    QComboBox* ComboBox1;         // start note name, C .. B
    QComboBox* ComboBox2;         // start octave, 0 .. 8
    QLabel* Label3;               // "End"
    QComboBox* ComboBox3;         // end note name
    QComboBox* ComboBox4;         // end octave
    QCheckBox* CheckBox2;         // "single note": only the start note
    QGroupBox* GroupBox2;         // "Timing"
    QLabel* Label1;               // "Keydown delay (hold)"
    QLineEdit* Edit1;             // key-down time, ms
    QLabel* Label4;               // "ms"
    QLabel* Label5;               // "Note time"
    QLineEdit* Edit2;             // note time, ms (without note-end detection)
    QLabel* Label6;               // "ms"
    QCheckBox* CheckBox1;         // "Detect note end"
    QGroupBox* GroupBox4;         // "Velocity"
    QLineEdit* Edit3;             // the velocity, 1 .. 127
    QLabel* Label7;               // the status line: what is wrong with the settings, or ready
    QProgressBar* ProgressBar1;   // how far the dump is
    QPushButton* Button1;         // "&Dump", "&Stop" while a dump runs
    QAction* LoadVSTplugin1;      // File > "&Load VST plugin"
    QAction* ExternalInstrument1; // File > "&External instrument…"
    QAction* OpenSound1;          // File > "&Open sound…": a preset file (.fxp, .fxb) to dump
    QAction* SaveSound1;          // File > "&Save sound…": the sound a dump would record, as one
    QAction* Exit1;               // File > "E&xit"
    QAction* About1;              // Help > "&About"
    QAction* HowTo1;              // Help > "&How to sample an instrument"

    // Around them, every option of the command line, grouped as a dump is thought of.
    QLineEdit* PresetFilter;      // typing narrows ComboBox5 to the presets that match
    QLineEdit* PresetList;        // presets to record in turn, "0-3,7" or "all"; empty: ComboBox5's
    QLabel* StepLabel;            // "Step"
    QSpinBox* StepBox;            // record every Nth note of the range, 1 .. 12
    QLabel* LayersLabel;          // "Layers"
    QLineEdit* LayersEdit;        // velocity layers, "40,80,127"; empty: Edit3's velocity
    QSpinBox* LayerCountBox;      // this many layers spread over 1 .. 127; 0: LayersEdit's
    QComboBox* ResponseBox;       // how they spread: evenly, more near the top, the bottom
    QSpinBox* RoundRobinBox;      // takes of every note and layer, 1 .. 8
    QComboBox* TrackingBox;       // the player's velocity curve: automatic, on, off
    QLabel* MaxNoteLabel;         // "Longest note"
    QLineEdit* MaxNoteEdit;       // with note-end detection, ms
    QLabel* ThresholdLabel;       // "Silence at"
    QDoubleSpinBox* ThresholdBox; // note-end detection: silence at or below, dBFS
    QCheckBox* RelativeBox;       // "below the note's peak"
    QLabel* GapLabel;             // "After each note"
    QComboBox* GapBox;            // a full flush, or until silent
    QCheckBox* LoopBox;           // "Find sustain loops" (banks)
    QCheckBox* ReleaseBox;        // "Release samples" (SFZ, Decent Sampler)
    QGroupBox* GroupBox5;         // "Output"
    QComboBox* BitsBox;           // 16-bit, 24-bit, 32-bit float
    QComboBox* RateBox;           // 44100 .. 96000 Hz
    QComboBox* NormalizeBox;      // off, one gain for all, each note
    QSpinBox* JobsBox;            // workers recording at once
    QCheckBox* DcBox;             // "Remove DC offset"
    QPushButton* DefaultsButton;  // "De&faults": the settings a first start has
    QPushButton* MultisampleButton; // "&Multisample": settings for a playable instrument
    QGroupBox* GroupBox6;           // "Recordings"
    keyboardStrip* Strip;           // what each recording covers, and after a dump its outline
    QLabel* ResultLabel;            // what the last dump wrote, and what went wrong in it
    QPushButton* OpenFolderButton;  // "&Open folder" of the last dump
    QPushButton* CheckButton;       // "&Check against the plugin": the last dump's instrument
    soundPanel* SoundBox; // "Sound": the plugin's editor, playing it live, playing the bank made

    std::optional<machineHost> host; // slot 0 holds the loaded plugin; built after the controls
    bool singleNote = false;         // mirrors CheckBox2
    bool detectNoteEnd = false;      // mirrors CheckBox1
    std::optional<wavWriter> wavOut; // the WAV outputs' writer, reused for every file

    // Asks for the plugin file; an empty answer is a cancelled dialog. Tests replace it.
    std::function<QString()> choosePluginFile;
    // The worker program the plugin is first loaded in, and its dumps recorded in, so that a
    // plugin that crashes or hangs costs its notes and never the window. Empty: everything runs
    // in this process.
    std::string workerProgram;

    // Ask for a preset file to open, and for one to save; an empty answer is a cancelled
    // dialog. Tests replace them.
    std::function<QString()> chooseSoundFile;
    std::function<QString()> chooseSoundTarget;

    // Asks once before a dump replaces existing files (question names them); true to go on,
    // false to choose another name or folder. Tests replace it.
    std::function<bool(const QString& question)> confirmReplace;
    // Asks whether to go on from the recordings a stopped dump finished (question says how):
    // true to go on. Tests replace it.
    std::function<bool(const QString& question)> confirmResume;
    // Plays a recording's file through the default audio output: false when there is none (or
    // it cannot play the file), and the recording is shown large instead. Tests replace it.
    std::function<bool(const QString& file)> playFile;
    // Opens a folder in the desktop's file manager. Tests replace it.
    std::function<void(const QString&)> openFolder;
    // Where the settings are remembered; empty: the user's own settings of the program.
    QString settingsFile;

    bool dumping() const { return dumpRunning; }

    // The controls as they were when the window last closed, and back to a first start's.
    void restoreSettings();
    void saveSettings() const;
    void DefaultsButtonClick();
    // Settings for an instrument to play: a range of notes every third, tails to -60 dB below
    // each note, sustain loops, one gain for the bank, a worker on every core.
    void MultisampleButtonClick();
    // The settings' boxes in three columns (wide), or stacked as the seed had them.
    void arrangeSettings(bool wide);
    bool settingsAreWide() const { return wideSettings; }
    // The first size on a screen with room available (its desktop, without panels): three
    // columns where they fit, never larger than the screen with a title bar.
    void fitScreen(const QRect& available);
    // What a title bar and frame take of the screen's height, and the height the window likes
    // to start with.
    static constexpr int titleBarAllowance = 40;
    static constexpr int firstHeight = 760;

    // What is wrong with the settings, as the status line says it; empty when nothing is.
    QString settingsProblem() const;
    // The settings of a dump into dialog's folder and name, as Button1Click reads them.
    dumpSettings readSettings(const TForm2& dialog) const;

    // Loads the plugin a path or an LV2 URI names, as File > Load plugin does.
    void loadPlugin(const QString& plugin);
    // The plugin loaded when the window last closed, loaded again (a file gone since is not).
    void reloadLastPlugin();
    // Makes the output folder of the last run the process's current one, where the output
    // dialog opens; on a first start Kelvanorix in the user's music folder, made for it.
    void enterOutputFolder();

public slots:
    void LoadVSTplugin1Click();
    // Offers the JACK server's ports (externalDialog) and loads the instrument chosen on them.
    void ExternalInstrumentClick();
    // Takes a preset file as the sound to dump: a program's for the preset selected, shown
    // "(edited)" until another preset is picked, or a bank's for every preset.
    void OpenSoundClick();
    // Writes the sound a dump would record: the preset's (.fxp) or every preset's (.fxb).
    void SaveSoundClick();
    void ComboBox5Select(int index);
    void CheckBox2Click();
    void CheckBox1Click();
    void About1Click();
    // A short page on making an instrument, beside the window.
    void HowTo1Click();
    void Button1Click();
    void stopDump();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void nameControls();
    void explainControls();
    void orderTabs();
    // Runs a handler; what it throws is shown in a message box and the window goes on.
    void showingErrors(const std::function<void()>& handler);
    // The instruments installed, scanned once (VST libraries probed in a worker), and a file.
    QString askForPlugin();
    QString browseForPlugin();
    void connectControls();
    // The settings the window's own controls give (all but the output dialog's).
    dumpSettings controlSettings() const;
    // The strip's recording index, large.
    void showRecording(int index);
    // The recordings a dump of settings makes, with the plugin's program names.
    dumpPlan planOf(const dumpSettings& settings) const;
    // Whether the dump may go on: no file of it exists yet, or the user lets it replace them.
    // Before a dump: offers to record only what a stopped dump of the same settings left
    // (settings.resume), and asks before replacing files; false to choose again.
    bool mayReplace(dumpSettings& settings);
    // After a stopped dump: offers to write the instrument from the recordings it finished.
    void offerToFinish(const dumpSettings& settings);
    void runDump(const dumpSettings& asked);
    // What is wrong with a control whose text must be read before the dialog, or empty.
    QString inputProblem() const;
    // The status line, after any change of the settings.
    void updateStatus();
    // ComboBox5 again, with the programs that match PresetFilter.
    void fillPresets();
    // The program of ComboBox5's item index; -1 for the instrument's current sound.
    int programAt(int index) const;
    void setDumping(bool on);
    // Asks whether to stop the dump and close ("A dump is running. Stop it and close the
    // window?"), once however often the window is closed meanwhile; Yes stops it, and the window
    // closes when the dump has ended.
    void askToStopAndClose();
    // The file ask names once a plugin is loaded; empty when the dialog was cancelled, or no
    // plugin is loaded (the user is told).
    std::string askWithPlugin(const std::function<QString()>& ask);
    // The sound opened, forgotten: the plugin's presets as they are.
    void forgetSound();

    // A key of the strip or the computer's pressed or let go, for what plays.
    void playKey(int note, bool down);
    // Takes the sound the plugin's editor left as the sound to dump, for the preset selected.
    void adoptEditedSound(std::unique_ptr<temporaryFile> file);

    QVBoxLayout* settingsArea = nullptr; // the settings' boxes, as arrangeSettings lays them out
    bool wideSettings = false;
    // The preset file opened (a copy of our own), and whether it holds a bank.
    std::unique_ptr<temporaryFile> soundCopy;
    // The bank made of the last WAV, SFZ or Decent Sampler dump's recordings, to play them.
    std::unique_ptr<temporaryFile> previewBank;
    bool soundIsBank = false;

    QString pluginFolder;
    QString lastPlugin; // the plugin loaded last, as it was named
    // An instrument whose program changes only when asked (a hardware synth): ComboBox5 offers
    // its current sound first, and choosing that sends no program change.
    bool currentSoundOffered = false;
    bool currentSoundChosen = false;
    std::optional<std::vector<installedPlugin>> installed; // the instruments, once scanned
    dumpSettings loadedWith; // the worker fields for the plugin in slot 0
    // The worker that loaded it first, kept for the first dump.
    std::unique_ptr<spareWorkers> spares;
    bool dumpRunning = false;
    bool stopAsked = false;
    bool closeAfterDump = false;
    QMessageBox* closeQuestion = nullptr; // while askToStopAndClose waits for its answer
    std::string lastFolder;               // of the last dump, for OpenFolderButton
    // The last dump, when it made an instrument of one program that a player here plays, and
    // what it was made of: what CheckButton checks.
    std::optional<dumpSettings> lastCheckable;
    int lastProgram = -1;
    std::string lastProgramName;
    // Plays the last dump's instrument beside its plugin, writes the report and its page, and
    // shows the report.
    void checkLastDump();
    recordingDialog* bigger = nullptr;   // one recording, large, once one was clicked
    howToPage* howTo = nullptr;          // Help's page, once it was asked for
    std::vector<QString> recordingFiles; // of the last dump's recordings, in the plan's order
    QMediaPlayer* player = nullptr;      // made on the first play
    // The output dialog's last formats.
    std::vector<outputFormat> lastFormats = {outputFormat::soundFont};
};

} // namespace kelvanorix
