/*
 * Shows one recording as a picture and a line of text, in a dialog that show() can fill again and
 * again, open or not.
 */
#include "ui/recordingDialog.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kelvanorix {

// Keeps its own cell, since painting happens after show() has returned.
class recordingDialog::view : public QWidget {
public:
    explicit view(QWidget* parent) : QWidget(parent) {}
    keyboardStrip::cell recording;
    QSize sizeHint() const override { return {640, 240}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        keyboardStrip::drawRecording(painter, rect(), recording);
    }
};

recordingDialog::recordingDialog(QWidget* owner)
    : QDialog(owner), details(new QLabel(this)), picture(new view(this)) {
    setObjectName("recordingDialog");
    details->setObjectName("details");
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(picture, 1);
    whole->addWidget(details);
}

void recordingDialog::show(const keyboardStrip::cell& recording) {
    picture->recording = recording;
    setWindowTitle(recording.label);
    QString text = recording.label + ": ";
    if (!recording.recorded) {
        text += "not recorded";
    } else {
        // Full scale is 1.0, so a peak of 0.5 gives 20 * log10(0.5), shown as -6.0. Zero is kept
        // out because its logarithm is minus infinity.
        text += recording.peak > 0.0f
                    ? QString("peak %1 dBFS").arg(20.0 * std::log10(recording.peak), 0, 'f', 1)
                    : QString("silent");
        if (recording.clipped)
            text += ", clipped";
        if (recording.loopEnd > recording.loopStart)
            text += ", loops";
    }
    details->setText(text);
    picture->update();
    // Qualified because the show() of this class hides the inherited one.
    QDialog::show();
    raise();
    activateWindow(); // so that Escape, which closes it, reaches it
}

} // namespace kelvanorix
