/*
 * Lets the user hear and edit a plugin through a worker, and play a finished bank through an audio
 * output. The worker is started on the first Edit or Play and then polled by a timer until it ends
 * or the plugin is forgotten. Play and Play instrument exclude each other: switching one on
 * unchecks the other, whose toggled handler silences it. Key presses go to whichever is on. Calls
 * to the worker that take long come back into waitingFor(), which keeps the window painted and
 * lets the user end the plugin.
 */
#include "ui/soundPanel.h"

#include "live/audioOutput.h"
#include "live/bankPlayer.h"
#include "platform/temporaryFile.h"
#include "workers/liveWorker.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace kelvanorix {

namespace {

// How often the worker is asked what happened: an editor closed, a crash.
constexpr int watchMilliseconds = 100;
// How long the worker may take to answer before the window says so: an editor opening, a sound
// saved, take a moment.
constexpr double patienceSeconds = 1.5;

} // namespace

soundPanel::soundPanel(QWidget* parent)
    : QGroupBox("Sound", parent), EditButton(new QPushButton("&Edit sound…", this)),
      PlayButton(new QPushButton("&Play", this)),
      InstrumentButton(new QPushButton("Play &instrument", this)), StatusLabel(new QLabel(this)),
      instrument(std::make_unique<bankPlayer>()), instrumentOutput(std::make_unique<audioOutput>()),
      watch(new QTimer(this)) {
    EditButton->setToolTip("The plugin's own editor, in a window of its own: the next dump "
                           "records the sound you make there");
    PlayButton->setCheckable(true);
    PlayButton->setToolTip("Play the plugin live: click the keys of the strip, type on the "
                           "rows from Z and Q, or play a MIDI keyboard");
    InstrumentButton->setCheckable(true);
    InstrumentButton->setEnabled(false);
    InstrumentButton->setToolTip("Play what the last dump made as a player hears it: a bank as "
                                 "it is, WAV files, SFZ and Decent Sampler instruments through a "
                                 "bank of the same recordings");
    StatusLabel->setWordWrap(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(EditButton, 0, 0);
    grid->addWidget(PlayButton, 0, 1);
    grid->addWidget(InstrumentButton, 0, 2);
    grid->addWidget(StatusLabel, 1, 0, 1, 3);
    connect(EditButton, &QPushButton::clicked, this, &soundPanel::editClicked);
    connect(PlayButton, &QPushButton::toggled, this, &soundPanel::playToggled);
    connect(InstrumentButton, &QPushButton::toggled, this, &soundPanel::instrumentToggled);
    connect(watch, &QTimer::timeout, this, &soundPanel::poll);
}

// The output was opened on *instrument, so it is closed before either is destroyed. The destructor
// has to be defined here, where the types the header only declares are complete.
soundPanel::~soundPanel() {
    instrumentOutput->close();
}

void soundPanel::say(const QString& text) {
    StatusLabel->setText(text);
}

// Leaves a running worker alone and replaces one that has stopped. On true, worker is set and the
// callers may use it without a test.
bool soundPanel::startWorker() {
    if (worker && worker->running())
        return true;
    const dumpSettings settings = currentSettings();
    if (settings.workerProgram.empty()) {
        say("Editing and playing the plugin need the worker program.");
        return false;
    }
    worker = std::make_unique<liveWorker>();
    // Both hooks are set before start(), so that they are in place if starting itself has to wait.
    worker->whileWaiting = [this](double seconds) { return waitingFor(seconds); };
    worker->waitOver = [this] { waitDialog.reset(); };
    if (const std::string whyNot = worker->start(settings, currentProgram()); !whyNot.empty()) {
        // A worker that failed to start is dropped, so that code testing the pointer does not take
        // it for a usable one.
        worker.reset();
        say(QString::fromStdString(whyNot));
        return false;
    }
    watch->start(watchMilliseconds);
    return true;
}

void soundPanel::forgetPlugin() {
    watch->stop();
    // The worker goes before the button is unchecked: unchecking runs playToggled(false), which
    // would otherwise ask the worker to hush.
    worker.reset();
    PlayButton->setChecked(false);
    say({});
}

// With no worker running there is nothing to pass on: startWorker() reads the settings and program
// afresh.
void soundPanel::soundChanged() {
    if (worker && worker->running())
        worker->giveSound(currentSettings(), currentProgram());
}

void soundPanel::editClicked() {
    if (!startWorker())
        return;
    if (const std::string whyNot = worker->edit(); !whyNot.empty()) {
        say(QString::fromStdString(whyNot));
        return;
    }
    say("The plugin's editor is open: the next dump records the sound you make there.");
}

// Runs for setChecked() in code as well as for clicks, so each failure below that unchecks the
// button comes back here with on false.
void soundPanel::playToggled(bool on) {
    if (!on) {
        if (worker)
            worker->hush();
        return;
    }
    InstrumentButton->setChecked(false);
    bool playing = false;
    if (!startWorker()) {
        PlayButton->setChecked(false);
        return;
    }
    // play() sets playing and answers the text to show, which is shown whether or not it
    // succeeded.
    say(QString::fromStdString(worker->play(playing)));
    if (!playing)
        PlayButton->setChecked(false);
}

void soundPanel::offerInstrument(const std::string& bank) {
    // Unchecking first stops a bank that is playing, before its path is replaced. The new one is
    // loaded only when the button is next pressed.
    InstrumentButton->setChecked(false);
    instrumentPath = bank;
    InstrumentButton->setEnabled(!bank.empty());
}

void soundPanel::instrumentToggled(bool on) {
    // Closed whichever way the button went, so that nothing plays from the instrument while load()
    // changes it.
    instrumentOutput->close();
    if (!on)
        return;
    PlayButton->setChecked(false);
    const int rate = currentSettings().sampleRate;
    std::string whyNot = instrument->load(instrumentPath, rate);
    if (whyNot.empty())
        whyNot = instrumentOutput->open(*instrument, rate);
    if (!whyNot.empty()) {
        say(QString::fromStdString(whyNot));
        // This re-enters with on false, which closes the output again but leaves the reason on the
        // status line.
        InstrumentButton->setChecked(false);
        return;
    }
    // Frames become milliseconds at the output's rate: 512 frames at 44100 Hz show as 11.6 ms.
    say(QString("Playing the bank through %1, %2 ms.")
            .arg(QString::fromStdString(instrumentOutput->device()))
            .arg(1000.0 * static_cast<double>(instrumentOutput->latencyFrames()) / rate, 0, 'f',
                 1));
}

bool soundPanel::listening() const {
    return PlayButton->isChecked() || InstrumentButton->isChecked();
}

void soundPanel::press(int note, int velocity) {
    if (PlayButton->isChecked() && worker)
        worker->key(note, velocity);
    else if (InstrumentButton->isChecked())
        instrument->keys().push(note, velocity);
}

void soundPanel::release(int note) {
    // Velocity 0 stands for letting the key go.
    press(note, 0);
}

liveWorker::meterReading soundPanel::meter() {
    if (InstrumentButton->isChecked())
        return {instrumentOutput->framesPlayed(), instrument->takePeak()};
    // The worker is read even while Play is off; without one the reading is empty.
    return worker ? worker->meter() : liveWorker::meterReading{};
}

void soundPanel::collectSound() {
    if (worker && worker->editing())
        keepEditorSound();
}

// Needs a worker: both callers test for one first. The file is handed to soundEdited only after a
// successful save, so a failure leaves the window with the sound it had.
bool soundPanel::keepEditorSound() {
    auto file = std::make_unique<temporaryFile>();
    if (const std::string whyNot =
            file->isOpen() ? worker->saveSound(file->path()) : "no temporary file could be made";
        !whyNot.empty()) {
        say("The editor's sound could not be kept: " + QString::fromStdString(whyNot));
        return false;
    }
    soundEdited(std::move(file));
    return true;
}

void soundPanel::poll() {
    if (!worker)
        return;
    switch (worker->poll()) {
    case liveWorker::event::editorClosed:
        // On failure the reason keepEditorSound() gave stays on the status line.
        if (keepEditorSound())
            say("The editor is closed: the next dump records the sound it left.");
        break;
    case liveWorker::event::ended:
        // The whole text is built before the call, since workerEnded() destroys the worker it
        // comes from.
        workerEnded(QString::fromStdString(worker->endedHow()) +
                    " The next dump records the last sound the window kept.");
        break;
    case liveWorker::event::none:
        break;
    }
}

bool soundPanel::waitingFor(double seconds) {
    if (seconds < patienceSeconds) {
        // Clicks and keys are held back, not lost, so the user cannot start a second request to
        // the worker during a short wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return false;
    }
    if (!waitDialog) {
        // Modal: while the worker is asked something, nothing else may ask it, nor end it
        // under the call.
        waitDialog = std::make_unique<QProgressDialog>(this);
        waitDialog->setWindowTitle("Kelvanorix");
        waitDialog->setWindowModality(Qt::ApplicationModal);
        waitDialog->setCancelButtonText("&End the plugin");
        // An empty range makes the bar a busy indicator, and a minimum duration of 0 drops the
        // usual delay before the dialog appears.
        waitDialog->setRange(0, 0);
        waitDialog->setMinimumDuration(0);
        waitDialog->show();
    }
    // Whole seconds, cut and not rounded: 2.7 shows as 2.
    waitDialog->setLabelText(
        QString("The plugin has not answered for %1 s. End it, or wait for it.")
            .arg(static_cast<int>(seconds)));
    // User input is let through from here on, or the button that ends the plugin could not be
    // pressed.
    QCoreApplication::processEvents();
    return waitDialog->wasCanceled();
}

void soundPanel::workerEnded(const QString& why) {
    watch->stop();
    worker.reset();
    PlayButton->setChecked(false);
    say(why);
}

} // namespace kelvanorix
