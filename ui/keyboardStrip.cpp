/*
 * Draws a dump's planned and finished recordings as rectangles over a piano keyboard, and turns
 * mouse presses into signals. showPlan fills the list of cells, one per planned recording in the
 * plan's order; showRecording finds a cell by that same index and adds what was measured, and
 * applyBankGain later corrects the levels still waiting for a gain. Painting and hit testing share
 * the same geometry functions, with keyX at their root, so what is clicked is what is drawn.
 */
#include "ui/keyboardStrip.h"

#include "record/dumpObserver.h"
#include "record/dumpPlan.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kelvanorix {

namespace {

constexpr int keyCount = 128;
constexpr int keyboardHeight = 30;
// A black key's share of a white key's height, and of its own column's width.
constexpr double blackLength = 0.6;
// A column 10 pixels wide holds a black key 7 wide, with 1.5 free on either side.
constexpr double blackWidth = 0.7;

// Key 0 is a C, so remainders 1, 3, 6, 8 and 10 are the black keys. Key -1 leaves remainder -1 and
// counts as white, so whiteKey may ask about the neighbour of key 0.
bool isBlack(int key) {
    const int pitch = key % 12;
    return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

// A recording's colour: its program's band, darker where it clipped.
QColor colourOf(const keyboardStrip::cell& c) {
    static const QColor bands[] = {QColor(70, 130, 180), QColor(60, 150, 110), QColor(170, 110, 60),
                                   QColor(140, 90, 160)};
    // Bands past the fourth start over: band 4 gets the colour of band 0.
    const QColor base = bands[static_cast<std::size_t>(c.band) % std::size(bands)];
    return c.clipped ? QColor(200, 60, 60) : base;
}

} // namespace

keyboardStrip::keyboardStrip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(false);
}

void keyboardStrip::clearRecordings() {
    // What was planned stays; what was recorded goes.
    for (cell& c : shown) {
        c.recorded = false;
        c.outline.clear();
        c.peak = 0.0f;
        c.clipped = false;
        c.noteOff = c.loopStart = c.loopEnd = 0.0;
    }
    update();
}

void keyboardStrip::showPlan(const dumpPlan& plan) {
    // Compares the sizes first, so that the index into plan.recordings stays in range.
    const auto same = [&plan, this] {
        if (plan.recordings.size() != shown.size())
            return false;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const plannedRecording& r = plan.recordings[i];
            const cell& c = shown[i];
            if (r.keys.lo != c.lowKey || r.keys.hi != c.highKey || r.note != c.note ||
                r.velocities.lo != c.lowVelocity || r.velocities.hi != c.highVelocity ||
                r.programIndex != c.band)
                return false;
        }
        return true;
    };
    if (same())
        return;
    shown.clear();
    firstKey = 0;
    lastKey = keyCount - 1;
    if (!plan.notes.empty()) {
        // Takes the first note as the lowest and the last as the highest, so the notes have to be
        // ascending: 48 to 60 shows keys 42 to 66.
        firstKey = std::max(0, plan.notes.front() - 6);
        lastKey = std::min(keyCount - 1, plan.notes.back() + 6);
    }
    // At least 1, since cellRect divides by it.
    bands = std::max<int>(1, static_cast<int>(plan.programs.size()));
    for (const plannedRecording& r : plan.recordings) {
        cell c;
        c.lowKey = r.keys.lo;
        c.highKey = r.keys.hi;
        c.lowVelocity = r.velocities.lo;
        c.highVelocity = r.velocities.hi;
        c.note = r.note;
        c.band = r.programIndex;
        c.label = QString::fromStdString(plan.describe(r));
        shown.push_back(c);
    }
    update();
}

void keyboardStrip::showRecording(const recordingReport& report) {
    if (report.index < 0 || report.index >= static_cast<int>(shown.size()))
        return;
    cell& c = shown[static_cast<std::size_t>(report.index)];
    c.recorded = true;
    // A note normalised on its own is known as written at once; with the whole bank normalised
    // the gain comes at the end.
    c.gainPending = report.writtenPeak <= 0.0f && report.peak > 0.0f;
    // A peak of 0.25 written at 0.5 gives a gain of 2, and an outline column of 0.1 becomes 0.2. A
    // silent or pending recording keeps a gain of 1, which also avoids dividing by 0.
    const float gain =
        c.gainPending || report.peak <= 0.0f ? 1.0f : report.writtenPeak / report.peak;
    c.outline = report.outline;
    for (float& column : c.outline)
        column *= gain;
    c.peak = report.peak * gain;
    c.clipped = report.clipped;
    // At least one frame, so that an empty recording doesn't divide by 0.
    const double frames = std::max<double>(1.0, static_cast<double>(report.frames));
    c.noteOff = std::min(1.0, static_cast<double>(report.noteOffFrame) / frames);
    c.loopStart = report.looped ? static_cast<double>(report.loopStart) / frames : 0.0;
    c.loopEnd = report.looped ? static_cast<double>(report.loopEnd) / frames : 0.0;
    update();
}

void keyboardStrip::applyBankGain(double decibels) {
    const auto gain = static_cast<float>(std::pow(10.0, decibels / 20.0));
    for (cell& c : shown) {
        if (!c.gainPending)
            continue;
        // Cleared with the gain applied, so that a second call can't apply one twice.
        c.gainPending = false;
        c.peak *= gain;
        for (float& column : c.outline)
            column *= gain;
    }
    update();
}

QRect keyboardStrip::keyboard() const {
    return {0, height() - keyboardHeight, width(), keyboardHeight};
}

QRect keyboardStrip::plane() const {
    return {0, 0, width(), height() - keyboardHeight - 2};
}

double keyboardStrip::keyX(int key) const {
    // Keys 42 to 66 on 640 pixels make 25 columns of 25.6. lastKey + 1 is a valid argument too: it
    // gives the right edge of the last column.
    return width() * (key - firstKey) / static_cast<double>(lastKey - firstKey + 1);
}

QRect keyboardStrip::cellRect(const cell& c) const {
    const QRect area = plane();
    const double bandHeight = area.height() / static_cast<double>(bands);
    const double top = area.top() + bandHeight * c.band;
    const auto velocityY = [&](int velocity) {
        // Velocity 127 lies at the top of the band and 0 at its bottom.
        return top + bandHeight * (1.0 - velocity / 127.0);
    };
    const int left = static_cast<int>(std::floor(keyX(std::max(c.lowKey, firstKey))));
    const int right = static_cast<int>(std::floor(keyX(std::min(c.highKey, lastKey) + 1)));
    const int upper = static_cast<int>(std::floor(velocityY(c.highVelocity)));
    // One below the lowest velocity is where the layer beneath ends, so layers 1 to 60 and 61 to
    // 127 meet at the line of velocity 60, without a gap.
    const int lower = static_cast<int>(std::floor(velocityY(c.lowVelocity - 1)));
    // QRect includes both corner points, hence the - 1: without it neighbours would overlap by a
    // pixel.
    return QRect(QPoint(left, upper), QPoint(right - 1, lower - 1));
}

int keyboardStrip::cellAt(QPoint point) const {
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (cellRect(shown[i]).contains(point))
            return static_cast<int>(i);
    return -1;
}

void keyboardStrip::drawRecording(QPainter& painter, const QRect& area, const cell& c) {
    const QColor colour = colourOf(c);
    painter.fillRect(area, c.recorded ? colour.lighter(175) : colour.lighter(190));
    painter.setPen(colour);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    // Past this point there is at least one outline column to read and one pixel inside the frame
    // to draw on.
    if (!c.recorded || c.outline.empty() || area.width() < 3 || area.height() < 3)
        return;
    // The outline, mirrored about the middle, on a scale where full scale fills the area.
    const double middle = area.top() + area.height() / 2.0;
    const double half = area.height() / 2.0 - 1.0;
    const auto columns = static_cast<int>(c.outline.size());
    painter.setPen(colour.darker(130));
    for (int x = 0; x < area.width() - 2; ++x) {
        // x stays below the width less 2, so the index stays below columns: 100 pixels over 400
        // columns read 0, 4, 8 and so on up to 396.
        const auto column = static_cast<std::size_t>(x * columns / std::max(1, area.width() - 2));
        const double level = std::min(1.0f, c.outline[column]) * half;
        const int at = area.left() + 1 + x;
        painter.drawLine(QPointF(at, middle - level), QPointF(at, middle + level));
    }
    const auto xOf = [&](double fraction) {
        return area.left() + 1 + fraction * (area.width() - 2);
    };
    if (c.loopEnd > c.loopStart) {
        painter.setPen(QPen(QColor(30, 120, 30), 1));
        for (const double at : {c.loopStart, c.loopEnd})
            painter.drawLine(QPointF(xOf(at), area.top()), QPointF(xOf(at), area.bottom()));
    }
    painter.setPen(QPen(QColor(150, 40, 40), 1, Qt::DashLine));
    painter.drawLine(QPointF(xOf(c.noteOff), area.top()), QPointF(xOf(c.noteOff), area.bottom()));
}

void keyboardStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    for (const cell& c : shown)
        drawRecording(painter, cellRect(c), c);
    // The peak levels where there is room for them.
    painter.setPen(palette().text().color());
    // A second pass, so that no later cell's fill covers a level already written.
    for (const cell& c : shown) {
        const QRect area = cellRect(c);
        const QString peak =
            c.peak > 0.0f ? QString::number(20.0 * std::log10(c.peak), 'f', 1) + " dB" : QString();
        if (c.recorded && painter.fontMetrics().horizontalAdvance(peak) + 4 < area.width() &&
            painter.fontMetrics().height() < area.height())
            painter.drawText(area.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop, peak);
    }
    const QRect keys = keyboard();
    const double keyWidth = keyX(firstKey + 1) - keyX(firstKey);
    painter.fillRect(keys, QColor(250, 250, 250));
    // White keys, then their lines, then the black keys: the white ones reach beneath the black
    // ones and would paint over them in the reverse order.
    for (int key = firstKey; key <= lastKey; ++key)
        if (held.count(key) != 0 && !isBlack(key))
            painter.fillRect(whiteKey(key), QColor(255, 200, 140));
    // A line between white keys: at a column's edge between E and F or B and C, else under the
    // middle of the black key between them.
    painter.setPen(QColor(150, 150, 150));
    for (int key = firstKey + 1; key <= lastKey; ++key)
        if (!isBlack(key)) {
            const double x = whiteKey(key).left();
            painter.drawLine(QPointF(x, keys.top()), QPointF(x, keys.bottom()));
        }
    for (int key = firstKey; key <= lastKey; ++key)
        if (isBlack(key))
            painter.fillRect(blackKey(key),
                             held.count(key) != 0 ? QColor(200, 110, 40) : QColor(30, 30, 30));
    painter.setPen(QColor(120, 120, 120));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(keys.adjusted(0, 0, -1, -1));
    // The recorded notes, marked on their keys.
    painter.setBrush(QColor(220, 120, 40));
    painter.setPen(Qt::NoPen);
    // The radius is 3 pixels, or half a column where that is less, so a mark stays within its
    // key's column.
    for (const cell& c : shown)
        painter.drawEllipse(QPointF(keyX(c.note) + keyWidth / 2, keys.bottom() - 4.0),
                            std::min(3.0, keyWidth / 2), std::min(3.0, keyWidth / 2));
}

QRectF keyboardStrip::whiteKey(int key) const {
    const QRect keys = keyboard();
    // A white key reaches into the columns of the black keys beside it, to their middle.
    const double left = isBlack(key - 1) ? keyX(key) - (keyX(key) - keyX(key - 1)) / 2 : keyX(key);
    // Each black neighbour adds half a column: with columns of 10, a D is 20 wide and a C is 15.
    const double right =
        isBlack(key + 1) ? keyX(key + 1) + (keyX(key + 2) - keyX(key + 1)) / 2 : keyX(key + 1);
    return {left, static_cast<double>(keys.top()), right - left,
            static_cast<double>(keys.height())};
}

QRectF keyboardStrip::blackKey(int key) const {
    const QRect keys = keyboard();
    const double column = keyX(key + 1) - keyX(key);
    const double width = column * blackWidth;
    return {keyX(key) + (column - width) / 2, static_cast<double>(keys.top()), width,
            keys.height() * blackLength};
}

int keyboardStrip::keyAt(QPointF point) const {
    if (!keyboard().contains(point.toPoint()))
        return -1;
    // Black keys are tried first, since the white keys' rectangles run beneath them.
    for (int key = firstKey; key <= lastKey; ++key)
        if (isBlack(key) && blackKey(key).contains(point))
            return key;
    for (int key = firstKey; key <= lastKey; ++key)
        if (!isBlack(key) && whiteKey(key).contains(point))
            return key;
    return -1;
}

void keyboardStrip::showHeld(int key, bool down) {
    if (down)
        held.insert(key);
    else
        held.erase(key);
    // Only the keys change, so the recordings need no repaint.
    update(keyboard());
}

void keyboardStrip::mousePressEvent(QMouseEvent* event) {
    if (const int key = keyAt(event->position()); key >= 0) {
        // Kept so that the release ends this key, wherever the pointer is by then.
        pressed = key;
        emit keyPressed(key);
        return;
    }
    if (const int index = cellAt(event->position().toPoint()); index >= 0)
        emit recordingClicked(index);
}

void keyboardStrip::mouseReleaseEvent(QMouseEvent*) {
    // A press on a recording leaves pressed at -1, so letting go there announces no key.
    if (pressed < 0)
        return;
    emit keyReleased(pressed);
    pressed = -1;
}

} // namespace kelvanorix
