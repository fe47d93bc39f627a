#include "ui/TForm3.h"

#include "ui/formGeometry.h"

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
    const formGeometry g(*this);
    Label1->setObjectName("Label1");
    Label2->setObjectName("Label2");
    Label3->setObjectName("Label3");
    Button1->setObjectName("Button1");
    g.placeLabel(Label1, 16, 24);
    g.placeLabel(Label2, 16, 56);
    g.placeLabel(Label3, 16, 88);
    g.place(Button1, 96, 120, 75, 25);
    const int width = std::max(g(276), Label3->x() + Label3->width() + g(16));
    setFixedSize(std::max(width, Label1->x() + Label1->width() + g(16)), g(155));
    Button1->move((this->width() - Button1->width()) / 2, Button1->y());
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
}

void TForm3::Button1Click() {
    accept();
}

} // namespace kelvanorix
