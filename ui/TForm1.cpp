#include "ui/TForm1.h"

#include "dump/dumpEngine.h"
#include "dump/pluginLoading.h"
#include "dump/workerPool.h"
#include "platform/floatingPoint.h"
#include "platform/paths.h"
#include "platform/userMessage.h"
#include "ui/TForm2.h"
#include "ui/TForm3.h"
#include "ui/banner.h"
#include "ui/formGeometry.h"
#include "vsthost/vstMachine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>

namespace kelvanorix {

namespace {

const char* const caption = "Kelvanorix";

#ifdef _WIN32
const char* const pluginFilter = "VST plugin (*.dll)";
#else
// Windows plugins load too, in the Windows worker under Wine.
const char* const pluginFilter = "VST plugin (*.so *.dll)";
#endif

// Tells the window how the dump goes, and keeps it painting: events are handled a few times
// a second from inside the dump, on the thread that calls the plugin.
class windowObserver : public dumpObserver {
public:
    windowObserver(QProgressBar& bar, const bool& stopAsked) : bar(bar), stopAsked(stopAsked) {
        sinceEvents.start();
    }

    void progress(const dumpProgress& p) override {
        bar.setValue(static_cast<int>(p.fraction() * bar.maximum() + 0.5));
        handleEvents();
    }
    bool stopRequested() override {
        handleEvents();
        return stopAsked;
    }

private:
    void handleEvents() {
        if (sinceEvents.elapsed() < 40)
            return;
        QCoreApplication::processEvents();
        sinceEvents.restart();
    }

    QProgressBar& bar;
    const bool& stopAsked;
    QElapsedTimer sinceEvents;
};

QStringList noteItems() {
    return {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
}

QStringList octaveItems() {
    return {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    buildControls();
    host.emplace(vstMachine::factory());
    wavOut.emplace();
    setupFloatingPoint();
    CheckBox2->setChecked(true);
    CheckBox1->setChecked(true);
    // The first open dialog starts where the demo instrument is.
    pluginFolder = QDir(QCoreApplication::applicationDirPath() + "/../plugins").absolutePath();
    choosePluginFile = [this] { return askForPlugin(); };
    workerProgram = siblingProgram("kelvanorix-worker");
    spares = std::make_unique<spareWorkers>();
}

TForm1::~TForm1() {
    wavOut.reset();
    host.reset();
}

void TForm1::buildControls() {
    setObjectName("TForm1");
    setWindowTitle(caption);
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // The texts that sit closest to their neighbours in the layout.
    const formGeometry g(*this, {{"Keydown delay", 76}, {"Start", 22}, {"Note time", 76}});

    QMenu* file = menuBar()->addMenu("&File");
    LoadVSTplugin1 = file->addAction("&Load VST plugin", this,
                                     [this] { showingErrors([this] { LoadVSTplugin1Click(); }); });
    Exit1 = file->addAction("E&xit", this, &QWidget::close);
    QMenu* help = menuBar()->addMenu("&Help");
    About1 = help->addAction("&About", this, &TForm1::About1Click);

    const auto group = [&](const char* title, int l, int t, int w, int h) {
        auto* box = new QGroupBox(title, client);
        g.place(box, l, t, w, h);
        return box;
    };
    const auto combo = [&](QWidget* in, const QStringList& items, int l, int t, int w, int h) {
        auto* box = new QComboBox(in);
        box->addItems(items);
        g.place(box, l, t, w, h);
        return box;
    };
    const auto label = [&](QWidget* in, const char* text, int l, int t) {
        auto* l1 = new QLabel(text, in);
        g.placeLabel(l1, l, t);
        return l1;
    };
    const auto edit = [&](QWidget* in, const char* text, int l, int t, int w, int h) {
        auto* e = new QLineEdit(text, in);
        g.place(e, l, t, w, h);
        return e;
    };

    GroupBox3 = group("Preset", 8, 0, 185, 49);
    ComboBox5 = combo(GroupBox3, {}, 8, 16, 169, 21);
    Image1 = new QLabel(client);
    Image1->setPixmap(bannerPicture());
    Image1->setAlignment(Qt::AlignCenter);
    g.place(Image1, 200, 8, 153, 49);

    GroupBox1 = group("Note range", 8, 56, 121, 105);
    Label2 = label(GroupBox1, "Start", 8, 24);
    ComboBox1 = combo(GroupBox1, noteItems(), 32, 20, 41, 21);
    ComboBox2 = combo(GroupBox1, octaveItems(), 72, 20, 41, 21);
    Label3 = label(GroupBox1, "End", 8, 52);
    ComboBox3 = combo(GroupBox1, noteItems(), 32, 44, 41, 21);
    ComboBox4 = combo(GroupBox1, octaveItems(), 72, 44, 41, 21);
    CheckBox2 = new QCheckBox("single note", GroupBox1);
    g.place(CheckBox2, 8, 80, 105, 17);

    GroupBox2 = group("Timing", 136, 56, 217, 105);
    Label1 = label(GroupBox2, "Keydown delay", 8, 16);
    Edit1 = edit(GroupBox2, "1000", 88, 16, 73, 21);
    Label4 = label(GroupBox2, "ms", 168, 16);
    Label5 = label(GroupBox2, "Note time", 8, 48);
    Edit2 = edit(GroupBox2, "2000", 88, 48, 73, 21);
    Label6 = label(GroupBox2, "ms", 168, 48);
    CheckBox1 = new QCheckBox("Detect note end", GroupBox2);
    g.place(CheckBox1, 8, 80, 161, 17);

    GroupBox4 = group("Velocity", 8, 160, 121, 49);
    Edit3 = edit(GroupBox4, "127", 8, 16, 105, 21);
    Label7 = label(client, "Be carefull, no error detection :]", 136, 168);
    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    g.place(ProgressBar1, 8, 216, 257, 16);
    Button1 = new QPushButton("&Dump", client);
    g.place(Button1, 272, 216, 75, 17);

    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(3);
    ComboBox3->setCurrentIndex(0);
    ComboBox4->setCurrentIndex(4);

    const std::pair<QObject*, const char*> names[] = {{GroupBox1, "GroupBox1"},
                                                      {GroupBox2, "GroupBox2"},
                                                      {GroupBox3, "GroupBox3"},
                                                      {GroupBox4, "GroupBox4"},
                                                      {ComboBox1, "ComboBox1"},
                                                      {ComboBox2, "ComboBox2"},
                                                      {ComboBox3, "ComboBox3"},
                                                      {ComboBox4, "ComboBox4"},
                                                      {ComboBox5, "ComboBox5"},
                                                      {Edit1, "Edit1"},
                                                      {Edit2, "Edit2"},
                                                      {Edit3, "Edit3"},
                                                      {CheckBox1, "CheckBox1"},
                                                      {CheckBox2, "CheckBox2"},
                                                      {Label1, "Label1"},
                                                      {Label2, "Label2"},
                                                      {Label3, "Label3"},
                                                      {Label4, "Label4"},
                                                      {Label5, "Label5"},
                                                      {Label6, "Label6"},
                                                      {Label7, "Label7"},
                                                      {Image1, "Image1"},
                                                      {ProgressBar1, "ProgressBar1"},
                                                      {Button1, "Button1"},
                                                      {LoadVSTplugin1, "LoadVSTplugin1"},
                                                      {Exit1, "Exit1"},
                                                      {About1, "About1"}};
    for (const auto& [control, name] : names)
        control->setObjectName(name);

    const QWidget* order[] = {ComboBox1, ComboBox2, ComboBox3, ComboBox4, CheckBox2, Edit1,
                              Edit2,     CheckBox1, ComboBox5, Button1,   Edit3};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));

    // The handlers that call into the plugin show what it throws instead of ending the program.
    connect(ComboBox5, &QComboBox::activated, this,
            [this](int index) { showingErrors([this, index] { ComboBox5Select(index); }); });
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(Button1, &QPushButton::clicked, this,
            [this] { showingErrors([this] { Button1Click(); }); });

    client->setFixedSize(g(355), g(234));
    // Labels may have grown with the font; the window grows with the widest.
    int right = client->width();
    for (const QLabel* l : {Label7})
        right = std::max(right, l->x() + l->width() + g(8));
    client->setFixedSize(right, client->height());
    setFixedSize(sizeHint());
}

QString TForm1::askForPlugin() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), pluginFolder, pluginFilter);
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
    const QString path = choosePluginFile();
    if (path.isEmpty())
        return;
    const std::string file = path.toLocal8Bit().constData();
    workerSetup setup;
    setup.worker = workerProgram;
    setup.showStep = [this](const std::string& step) {
        ProgressBar1->setFormat(QString::fromStdString(step));
        ProgressBar1->repaint();
    };
    const bool loaded = loadForDumps(*host, *spares, file, setup, loadedWith);
    ProgressBar1->resetFormat();
    if (!loaded) {
        // An effect replaced what was loaded before, and was removed again.
        if (host->isSlotFree(machineHost::masterSlot)) {
            ComboBox5->clear();
            setWindowTitle(caption);
        }
        return;
    }
    const machineBody& machine = *host->machineAt(machineHost::masterSlot);
    ComboBox5->clear();
    for (const programName& name : machine.programNames)
        ComboBox5->addItem(QString::fromLocal8Bit(name.data()));
    setWindowTitle(QString(caption) + " - " + QString::fromLocal8Bit(machine.name));
    ComboBox5->setCurrentIndex(0);
}

void TForm1::ComboBox5Select(int index) {
    if (machineBody* machine = host->machineAt(machineHost::masterSlot))
        machine->command(vstMachine::commandSetProgram, index);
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
    // A plugin without programs offers no name; the user types one.
    if (ComboBox5->currentIndex() >= 0)
        dialog.Edit1->setText(QString::fromStdString(
            safeBaseName(ComboBox5->currentText().toStdString(), ComboBox5->currentIndex())));
    dialog.exec();
    runDump(readSettings(dialog));
}

dumpSettings TForm1::readSettings(const TForm2& dialog) const {
    dumpSettings s;
    s.startNoteIndex = ComboBox1->currentIndex();
    s.startOctaveIndex = ComboBox2->currentIndex();
    s.endNoteIndex = ComboBox3->currentIndex();
    s.endOctaveIndex = ComboBox4->currentIndex();
    s.singleNote = singleNote;
    s.detectNoteEnd = detectNoteEnd;
    s.keyDownMs = editNumber(Edit1->text().toStdString());
    s.noteTimeMs = editNumber(Edit2->text().toStdString());
    s.velocity = editNumber(Edit3->text().toStdString());
    s.outDirectory = dialog.outDirectory;
    s.outBaseName = dialog.outBaseName;
    s.format = dialog.outSoundFont ? outputFormat::soundFont : outputFormat::wavSeries;
    s.workerProgram = loadedWith.workerProgram;
    s.workerArguments = loadedWith.workerArguments;
    s.workerUnderWine = loadedWith.workerUnderWine;
    s.pluginPath = loadedWith.pluginPath;
    return s;
}

void TForm1::runDump(const dumpSettings& settings) {
    setDumping(true);
    windowObserver observer(*ProgressBar1, stopAsked);
    dumpEngine(*host, *wavOut, observer, spares.get()).run(settings);
    setDumping(false);
    if (closeAfterDump)
        close();
}

void TForm1::setDumping(bool on) {
    dumpRunning = on;
    stopAsked = false;
    if (on)
        ProgressBar1->setValue(0);
    for (QWidget* control : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
                             static_cast<QWidget*>(GroupBox3), static_cast<QWidget*>(GroupBox4)})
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
    QMainWindow::keyPressEvent(event);
}

// Closing during a dump stops it first; the window closes when the dump has cleaned up.
void TForm1::closeEvent(QCloseEvent* event) {
    if (dumpRunning) {
        closeAfterDump = true;
        stopDump();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace kelvanorix
