#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace kelvanorix::testing {

// Pixels within near of the colour in each channel: the plots' curves, marks and spans each
// have a colour nothing else of a plot is painted in.
inline int pixelsOf(const QImage& image, const QColor& colour, int near = 24) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < near &&
                std::abs(pixel.green() - colour.green()) < near &&
                std::abs(pixel.blue() - colour.blue()) < near)
                ++count;
        }
    return count;
}

} // namespace kelvanorix::testing
