#pragma once

#include "externalhost/externalSetup.h"
#include "externalhost/jackPorts.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kelvanorix {

// File > "External instrument…": a hardware synth, or a program, on the JACK server, chosen
// from the ports it offers: the MIDI input that plays it and the one or two audio outputs it is
// recorded from, with its MIDI channel, the settle time after a program change and the messages
// sent before the first note.
class externalDialog : public QDialog {
    Q_OBJECT
public:
    externalDialog(QWidget* owner, const jackPorts& ports);

    // What was chosen, and the text that loads it ("external|…").
    externalSetup setup() const;
    std::string pluginText() const;

    QComboBox* midiOut;
    QComboBox* left;
    QComboBox* right; // its first item records the left input alone (mono)
    QSpinBox* channel;
    QSpinBox* settleMs;
    QLineEdit* send;
};

} // namespace kelvanorix
