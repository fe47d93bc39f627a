#pragma once

#include <QString>
#include <QWidget>
#include <set>
#include <vector>

namespace kelvanorix {

class dumpPlan;
struct recordingReport;

// The recordings of a dump on a strip of the keyboard (the recorded notes and half an octave
// either side): before the dump, the keys and
// velocities each recording will answer for (keys across, velocity upwards, one band per
// program); after it, inside each, the outline of what was recorded, its peak level, its loop
// and where the key was let go. Clicking a recording announces it. Below them a piano keyboard,
// whose keys announce when they are pressed and let go, and show the keys held.
class keyboardStrip : public QWidget {
    Q_OBJECT
public:
    // What the strip knows of one recording.
    struct cell {
        int lowKey = 0;
        int highKey = 127;
        int lowVelocity = 1;
        int highVelocity = 127;
        int note = 60;
        int band = 0; // the program's, from 0
        QString label;
        bool recorded = false;
        std::vector<float> outline; // as the file holds it, like peak
        float peak = 0.0f;          // as the file holds it, after any normalising gain
        bool gainPending = false;   // the whole bank's gain is still to come
        bool clipped = false;
        double noteOff = 0.0;   // where the key was let go, 0 .. 1 of the recording
        double loopStart = 0.0; // 0 .. 1; no loop while loopEnd <= loopStart
        double loopEnd = 0.0;
    };

    explicit keyboardStrip(QWidget* parent = nullptr);

    // The recordings a dump of plan will make. What was recorded before stays while the plan
    // makes the same recordings, and is forgotten otherwise.
    void showPlan(const dumpPlan& plan);
    // Forgets what was recorded, as a new dump starts.
    void clearRecordings();
    // What was recorded of one of them, at the level its file holds.
    void showRecording(const recordingReport& report);
    // The gain normalising the whole bank gave every recording, known once the dump ends.
    void applyBankGain(double decibels);

    const std::vector<cell>& cells() const { return shown; }
    // The recording under a point of the strip, or -1.
    int cellAt(QPoint point) const;
    // Where a recording is drawn.
    QRect cellRect(const cell& c) const;
    // The key under a point of the keyboard, or -1.
    int keyAt(QPointF point) const;
    // Where a white key, and a black one, is drawn.
    QRectF whiteKey(int key) const;
    QRectF blackKey(int key) const;
    // Shows a key held down, or let go.
    void showHeld(int key, bool down);

    // Draws a recording's outline, loop and note-off into area, as the strip and the larger
    // view of one recording do.
    static void drawRecording(QPainter& painter, const QRect& area, const cell& c);

    QSize sizeHint() const override { return {640, 150}; }
    QSize minimumSizeHint() const override { return {256, 100}; }

signals:
    void recordingClicked(int index);
    void keyPressed(int key);
    void keyReleased(int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect plane() const;    // where the recordings are drawn, above the keys
    QRect keyboard() const; // the keys, at the bottom

    // The x of the left edge of key, in the keys shown.
    double keyX(int key) const;

    std::vector<cell> shown;
    int bands = 1;
    int firstKey = 0; // the keys shown: the recorded notes and an octave around them
    int lastKey = 127;
    std::set<int> held; // keys shown held down
    int pressed = -1;   // the key the mouse holds down
};

} // namespace kelvanorix
