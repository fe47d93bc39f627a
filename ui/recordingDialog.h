#pragma once

#include "ui/keyboardStrip.h"

#include <QDialog>

class QLabel;

namespace kelvanorix {

// One recording of the strip, large: its outline with the loop and the note-off, and what it
// is in words.
class recordingDialog : public QDialog {
    Q_OBJECT
public:
    explicit recordingDialog(QWidget* owner);

    void show(const keyboardStrip::cell& recording);

    QLabel* details; // "C-4 v80: peak -6.0 dBFS, loops"

private:
    class view;
    view* picture;
};

} // namespace kelvanorix
