// Kelvanorix, the window. With --screenshots FOLDER it draws its windows into PNG files there
// instead (QT_QPA_PLATFORM=offscreen needs no display).

#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TForm3.h"
#include "ui/keyboardStrip.h"
#include "ui/messageBoxes.h"
#include "ui/terminalLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>

namespace {

using namespace kelvanorix;

// The pictures of the README: the window with amsynth loaded (the demo instrument where amsynth
// is missing), during a dump, after it with its recordings on the strip, the output dialog and
// the About box.
bool saveScreenshots(const QString& folder) {
    bool ok = true;
    const auto save = [&ok, &folder](QWidget& widget, const char* name) {
        QApplication::processEvents();
        ok = widget.grab().save(folder + "/" + name) && ok;
    };
    QTemporaryDir output;
    TForm1 window;
    // A laptop's 1366x768 screen with a panel.
    window.fitScreen(QRect(0, 0, 1366, 738));
    const QString amsynth = "/usr/lib/vst/amsynth_vst.so";
    const QString plugin = QFileInfo::exists(amsynth) ? amsynth
                                                      : QCoreApplication::applicationDirPath() +
                                                            "/../plugins/kelvanorix-demo.so";
    window.choosePluginFile = [plugin] { return plugin; };
    window.show();
    window.LoadVSTplugin1Click();
    window.PresetFilter->setText("Pad");
    window.CheckBox2->click(); // C3 .. C4 becomes C2 .. C6 below
    window.ComboBox2->setCurrentIndex(2);
    window.ComboBox4->setCurrentIndex(6);
    window.StepBox->setValue(4);
    window.LayersEdit->setText("60,127");
    window.CheckBox1->click();
    window.Edit2->setText("3000");
    window.LoopBox->setChecked(true);
    save(window, "main-window.png");

    // The output dialog answers itself; a moment into the dump the window is drawn.
    QTimer::singleShot(0, [&output] {
        if (auto* dialog = qobject_cast<TForm2*>(QApplication::activeModalWidget())) {
            dialog->openFolder(output.path());
            dialog->Edit1->setText("Pad");
            dialog->Button1->click();
        }
    });
    QTimer::singleShot(400, [&] { save(window, "dump-running.png"); });
    window.Button1Click();
    save(window, "after-dump.png");

    TForm2 dialog(&window);
    dialog.openFolder(QDir::homePath());
    dialog.Edit1->setText("Soft Sine");
    dialog.show();
    save(dialog, "output-dialog.png");
    TForm3 about(&window);
    about.show();
    save(about, "about-box.png");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // --verbose leaves what libraries and plugins print on the terminal; else it goes to a log.
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose = verbose || std::strcmp(argv[i], "--verbose") == 0;
    kelvanorix::sendChatterToLog(verbose);
    QApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--screenshots") == 0)
        // Made absolute first: the output dialog moves the current folder.
        return saveScreenshots(QDir(QString::fromLocal8Bit(argv[2])).absolutePath()) ? 0 : 1;
    kelvanorix::installMessageBoxes();
    kelvanorix::TForm1 window;
    window.restoreSettings();
    window.enterOutputFolder();
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.reloadLastPlugin(); });
    const int exitCode = application.exec();
    window.saveSettings();
    return exitCode;
}
