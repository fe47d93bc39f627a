/*
 * Declares a dialog of three labels and a button whose slot closes it, all children of it.
 */
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelvanorix {

// The About box.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* Button1;

public slots:
    void Button1Click();
};

} // namespace kelvanorix
