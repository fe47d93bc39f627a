#pragma once

#include "audiofile/wavWriter.h"
#include "kernel/machineHost.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kelvanorix {

class TForm2;
struct dumpSettings;

// The main window: the settings of a dump in its controls, the host whose slot 0 holds the
// loaded plugin, and the WAV writer of the WAV outputs. "&Dump" reads the controls into the
// dump engine's settings and runs the engine; while it runs the window repaints, the progress
// bar moves, and "&Dump" becomes "&Stop" (Escape stops too).
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QGroupBox* GroupBox3;
    QComboBox* ComboBox5;
    QLabel* Image1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLabel* Label3;
    QComboBox* ComboBox3;
    QComboBox* ComboBox4;
    QCheckBox* CheckBox2;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* Edit2;
    QLabel* Label6;
    QCheckBox* CheckBox1;
    QGroupBox* GroupBox4;
    QLineEdit* Edit3;
    QLabel* Label7;
    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    QAction* LoadVSTplugin1;
    QAction* Exit1;
    QAction* About1;

    std::optional<machineHost> host;
    bool singleNote = false;
    bool detectNoteEnd = false;
    std::optional<wavWriter> wavOut;

    // Asks for the plugin file; an empty answer is a cancelled dialog. Tests replace it.
    std::function<QString()> choosePluginFile;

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
    bool dumpRunning = false;
    bool stopAsked = false;
    bool closeAfterDump = false;
};

} // namespace kelvanorix
