#pragma once

#include "audiofile/wavWriter.h"
#include "dump/dumpSettings.h"
#include "kernel/machineHost.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kelvanorix {

class spareWorkers;
class TForm2;
struct dumpSettings;

// The main window: the settings of a dump in its controls, the host whose slot 0 holds the
// loaded plugin, and the WAV writer of the WAV outputs. "&Dump" reads the controls into the
// dump engine's settings and runs the engine, which records in a worker process; while it runs
// the window repaints, the progress bar moves, and "&Dump" becomes "&Stop" (Escape stops too).
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls keep the names of the form this window descends from.
    QGroupBox* GroupBox3;       // "Preset"
    QComboBox* ComboBox5;       // the plugin's programs; picking one selects it
    QLabel* Image1;             // the banner
    QGroupBox* GroupBox1;       // "Note range"
    QLabel* Label2;             // "Start"
    QComboBox* ComboBox1;       // start note name, C .. B
    QComboBox* ComboBox2;       // start octave, 0 .. 8
    QLabel* Label3;             // "End"
    QComboBox* ComboBox3;       // end note name
    QComboBox* ComboBox4;       // end octave
    QCheckBox* CheckBox2;       // "single note": only the start note
    QGroupBox* GroupBox2;       // "Timing"
    QLabel* Label1;             // "Keydown delay"
    QLineEdit* Edit1;           // key-down time, ms
    QLabel* Label4;             // "ms"
    QLabel* Label5;             // "Note time"
    QLineEdit* Edit2;           // note time, ms (without note-end detection)
    QLabel* Label6;             // "ms"
    QCheckBox* CheckBox1;       // "Detect note end"
    QGroupBox* GroupBox4;       // "Velocity"
    QLineEdit* Edit3;           // the velocity, 1 .. 127
    QLabel* Label7;             // "Be carefull, no error detection :]"
    QProgressBar* ProgressBar1; // how far the dump is
    QPushButton* Button1;       // "&Dump", "&Stop" while a dump runs
    QAction* LoadVSTplugin1;    // File > "&Load VST plugin"
    QAction* Exit1;             // File > "E&xit"
    QAction* About1;            // Help > "&About"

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

    bool dumping() const { return dumpRunning; }

public slots:
    void LoadVSTplugin1Click();
    void ComboBox5Select(int index);
    void CheckBox2Click();
    void CheckBox1Click();
    void About1Click();
    void Button1Click();
    void stopDump();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // Runs a handler; what it throws is shown in a message box and the window goes on.
    void showingErrors(const std::function<void()>& handler);
    QString askForPlugin();
    dumpSettings readSettings(const TForm2& dialog) const;
    void runDump(const dumpSettings& settings);
    void setDumping(bool on);

    QString pluginFolder;
    dumpSettings loadedWith; // the worker fields for the plugin in slot 0
    // The worker that loaded it first, kept for the first dump.
    std::unique_ptr<spareWorkers> spares;
    bool dumpRunning = false;
    bool stopAsked = false;
    bool closeAfterDump = false;
};

} // namespace kelvanorix
