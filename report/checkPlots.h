#pragma once

#include "report/checkReport.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <array>

class QPainter;

namespace kelvanorix {

// The pictures of one test note, painted the same into the page's PNG files and the window's
// check report: the level over time of the tap and of the hold (plugin and instrument on one
// plot, the key-up, the loop and where the instrument fell silent marked), and the velocity and
// brightness curves against velocity. Needs a QGuiApplication (the text's fonts).
enum class notePlot { tap, hold, velocity, brightness };
inline constexpr std::array<notePlot, 4> notePlots{notePlot::tap, notePlot::hold,
                                                   notePlot::velocity, notePlot::brightness};

// The size the page's pictures are made at.
inline constexpr int plotWidth = 720;
inline constexpr int plotHeight = 300;

// The colours of the two curves, on every plot.
inline const QColor pluginColour{31, 96, 180};
inline const QColor instrumentColour{230, 100, 20};

// "level-tap", "velocity", ...: a file name's part.
const char* plotName(notePlot plot);
// "Tap: level over time", ...
QString plotTitle(notePlot plot);

// Paints the plot over the whole of area, background included.
void paintNotePlot(QPainter& painter, const QRect& area, const checkNote& note, notePlot plot);

} // namespace kelvanorix
