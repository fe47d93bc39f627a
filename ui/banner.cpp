/*
 * Paints a small picture in code, back to front: a diagonal gradient, a fading sine curve, then
 * centred bold text. QPixmap needs a QGuiApplication to exist first.
 */
#include "ui/banner.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kelvanorix {

QPixmap bannerPicture() {
    constexpr int width = 151;
    constexpr int height = 42;
    QPixmap picture(width, height);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0.0, QColor(24, 32, 64));
    sky.setColorAt(1.0, QColor(70, 30, 90));
    // A new QPixmap holds undefined pixels, so this fill has to cover all of it first.
    painter.fillRect(picture.rect(), sky);
    // A decaying wave behind the name: a note as the tool records it.
    QPainterPath wave;
    for (int x = 0; x <= width; ++x) {
        const double decay = std::exp(-x / 60.0);
        // Swings about the middle, y = 21: by at most 14 pixels, so inside the 42, and by about 5
        // at x = 60, where decay is 0.37.
        const double y = height / 2.0 + 14.0 * decay * std::sin(x / 3.0);
        if (x == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    painter.setPen(QPen(QColor(120, 200, 255, 150), 1.5));
    painter.drawPath(wave);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, "Kelvanorix");
    return picture;
}

} // namespace kelvanorix
