// Kelvanorix, the window. With --screenshots FOLDER it draws its windows into PNG files there
// instead (QT_QPA_PLATFORM=offscreen needs no display).

#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/TForm3.h"
#include "ui/messageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <cstring>

namespace {

bool saveScreenshots(const QString& folder) {
    using namespace kelvanorix;
    TForm1 window;
    window.show();
    QApplication::processEvents();
    bool ok = window.grab().save(folder + "/main-window.png");
    TForm2 dialog(&window);
    dialog.Edit1->setText("Soft Sine");
    dialog.show();
    QApplication::processEvents();
    ok = dialog.grab().save(folder + "/output-dialog.png") && ok;
    TForm3 about(&window);
    about.show();
    QApplication::processEvents();
    return about.grab().save(folder + "/about-box.png") && ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--screenshots") == 0)
        return saveScreenshots(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    kelvanorix::installMessageBoxes();
    kelvanorix::TForm1 window;
    window.restoreSettings();
    window.show();
    const int exitCode = application.exec();
    window.saveSettings();
    return exitCode;
}
