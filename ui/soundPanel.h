#pragma once

#include "record/dumpSettings.h"
#include "workers/liveWorker.h"

#include <QGroupBox>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressDialog;
class QPushButton;
class QTimer;

namespace kelvanorix {

class audioOutput;
class bankPlayer;
class temporaryFile;

// The sound before and after it is recorded: the plugin's own editor and the plugin played live,
// both in a worker of their own so that a plugin that crashes costs only them, and after a dump
// the bank it wrote, played through FluidSynth. Keys come from the window (its keyboard strip
// and the computer's keys) and from MIDI inputs; they play the plugin or the bank, whichever is
// on.
class soundPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit soundPanel(QWidget* parent);
    ~soundPanel() override;

    QPushButton* EditButton;       // "&Edit sound…": the plugin's own editor
    QPushButton* PlayButton;       // "&Play": the plugin live
    QPushButton* InstrumentButton; // "Play &instrument": what the last dump made, as a bank
    QLabel* StatusLabel;           // what plays, or why nothing does

    // The dump's settings as the window has them now (the plugin, its worker, the rate and the
    // sound), and the program selected; the worker starts with them.
    std::function<dumpSettings()> currentSettings;
    std::function<int()> currentProgram;
    // The sound the editor left, as a program file of the panel's: for the window to dump.
    std::function<void(std::unique_ptr<temporaryFile>)> soundEdited;

    // Ends the worker: another plugin is loaded, or none.
    void forgetPlugin();
    // The window's sound or program changed: the worker's plugin takes them.
    void soundChanged();
    // Before a dump: the sound as the open editor has it now goes to soundEdited.
    void collectSound();
    // The bank a dump made, for "Play instrument"; empty: none.
    void offerInstrument(const std::string& bank);
    const std::string& offeredInstrument() const { return instrumentPath; }

    // A key pressed and let go, for whatever plays.
    void press(int note, int velocity);
    void release(int note);
    bool listening() const;

    // The frames played and the loudest sample since the last reading, of the plugin or the
    // bank, whichever plays.
    liveWorker::meterReading meter();

private:
    // Starts the worker if it is not running: false, with the user told why, when it fails.
    bool startWorker();
    void editClicked();
    void playToggled(bool on);
    void instrumentToggled(bool on);
    void poll();
    // Has the worker save its plugin's sound into a file of ours and gives it to soundEdited;
    // false, with the user told why, when it cannot.
    bool keepEditorSound();
    // The worker has ended: why, and everything that needed it off.
    void workerEnded(const QString& why);
    void say(const QString& text);
    // While the worker has not answered for seconds: the window's own events run (painting,
    // timers), and after a moment a dialog says the plugin does not answer and offers to end
    // it. True once the user chose to end it.
    bool waitingFor(double seconds);

    std::unique_ptr<liveWorker> worker;
    std::unique_ptr<QProgressDialog> waitDialog; // while the worker does not answer
    std::unique_ptr<bankPlayer> instrument;
    std::unique_ptr<audioOutput> instrumentOutput;
    std::string instrumentPath;
    QTimer* watch;
};

} // namespace kelvanorix
