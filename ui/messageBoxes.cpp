#include "ui/messageBoxes.h"

#include "platform/userMessage.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace kelvanorix {

void installMessageBoxes() {
    setMessageHandler([](const std::string& text, const std::string& caption) {
        // Over the window it is about, not in the middle of the screen.
        QWidget* const over = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                : QApplication::activeWindow();
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::Ok, over);
        box.exec();
    });
}

} // namespace kelvanorix
