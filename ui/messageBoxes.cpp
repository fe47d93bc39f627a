#include "ui/messageBoxes.h"

#include "platform/userMessage.h"

#include <QMessageBox>
#include <QString>

namespace kelvanorix {

void installMessageBoxes() {
    setMessageHandler([](const std::string& text, const std::string& caption) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::Ok);
        box.exec();
    });
}

} // namespace kelvanorix
