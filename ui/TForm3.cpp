/*
 * Builds a small tool window with three lines of text above a centred button, and closes it with
 * an accepted result when the button is clicked. Each control is a child of the dialog, which
 * deletes it.
 */
#include "ui/TForm3.h"

#include <QVBoxLayout>

#include <QLabel>
#include <QPushButton>

namespace kelvanorix {

TForm3::TForm3(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Label1(new QLabel("Alpha version! You are using it at your own risk!", this)),
      Label2(new QLabel("Kelvanorix, by the Kelvanorix team", this)),
      Label3(new QLabel("Questions and reports: see the README of the project", this)),
      Button1(new QPushButton("&Ok", this)) {
    setObjectName("TForm3");
    setWindowTitle("Kelvanorix 0.2c - About");
    Label1->setObjectName("Label1");
    Label2->setObjectName("Label2");
    Label3->setObjectName("Label3");
    Button1->setObjectName("Button1");
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(16, 16, 16, 12);
    whole->setSpacing(12);
    for (QLabel* label : {Label1, Label2, Label3})
        whole->addWidget(label);
    whole->addWidget(Button1, 0, Qt::AlignHCenter);
    // Comes after the layout is filled, since the size hint is computed from the labels and the
    // button.
    setFixedSize(sizeHint());
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
}

void TForm3::Button1Click() {
    accept();
}

} // namespace kelvanorix
