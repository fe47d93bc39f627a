/*
 * Lets the user pick JACK ports and a few settings, and turns the state of the widgets into an
 * externalSetup when asked. Nothing is stored on accepting: setup() reads the widgets at each
 * call, and pluginText() goes through it, so both need the dialog to be still alive.
 */
#include "ui/externalDialog.h"

#include "externalhost/externalKind.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kelvanorix {

namespace {

// Keeps the order of names, which the choice of a default right port depends on.
QComboBox* portList(const std::vector<std::string>& names, QWidget* owner) {
    auto* box = new QComboBox(owner);
    for (const std::string& name : names)
        box->addItem(QString::fromStdString(name));
    return box;
}

} // namespace

externalDialog::externalDialog(QWidget* owner, const jackPorts& ports)
    : QDialog(owner), midiOut(portList(ports.midiInputs, this)),
      left(portList(ports.audioOutputs, this)), right(portList(ports.audioOutputs, this)),
      channel(new QSpinBox(this)), settleMs(new QSpinBox(this)), send(new QLineEdit(this)) {
    setWindowTitle("External instrument");
    // Moves the ports up by one. With two ports, index 2 is the second, next to the left's first;
    // with one port the count is 2 and mono is chosen.
    right->insertItem(0, "None (mono)");
    // A synth's outputs come in pairs: the one after the left is the right.
    right->setCurrentIndex(right->count() > 2 ? 2 : 0);
    channel->setRange(1, 16);
    // The range goes before the value: a spin box starts with a maximum of 99 and would cut a
    // larger default down to it.
    settleMs->setRange(0, 10000);
    settleMs->setSuffix(" ms");
    settleMs->setValue(externalSetup{}.settleMs);
    send->setPlaceholderText("cc 74 20; cc 71 64");
    auto* form = new QFormLayout(this);
    form->addRow("Play it on (MIDI):", midiOut);
    form->addRow("Record it from (left):", left);
    form->addRow("… and (right):", right);
    form->addRow("MIDI channel:", channel);
    form->addRow("After a program change, wait:", settleMs);
    form->addRow("Send first:", send);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The right list is not tested, as it holds at least the mono item.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(midiOut->count() > 0 && left->count() > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

externalSetup externalDialog::setup() const {
    externalSetup chosen;
    chosen.midiOut = midiOut->currentText().toStdString();
    chosen.audioIn = {left->currentText().toStdString()};
    // Index 0 is the mono item, whose text is not a port and must not reach audioIn.
    if (right->currentIndex() > 0)
        chosen.audioIn.push_back(right->currentText().toStdString());
    // Shown as 1 to 16, kept as 0 to 15.
    chosen.channel = channel->value() - 1;
    chosen.settleMs = settleMs->value();
    chosen.send = send->text().toStdString();
    return chosen;
}

std::string externalDialog::pluginText() const {
    return externalKind::prefix + setup().text();
}

} // namespace kelvanorix
