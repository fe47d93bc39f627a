#pragma once

#include "report/checkReport.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

class QPainter;

namespace kelvanorix {

// The pictures of one test note, painted the same into the page's PNG files and the window's
// check report: the level over time of the tap and of the hold (plugin and instrument on one
// plot, the key-up, the loop and where the instrument fell silent marked), the velocity and
// brightness curves against velocity, and for a note whose zone loops the wave around the loop's
// first wrap (the last of the loop joined to its start, the wrap marked). Needs a
// QGuiApplication (the text's fonts).
enum class notePlot { tap, hold, velocity, brightness, loop };
inline constexpr std::array<notePlot, 5> notePlots{
    notePlot::tap, notePlot::hold, notePlot::velocity, notePlot::brightness, notePlot::loop};

// Whether a note has the plot: the loop's only where its zone loops.
bool hasPlot(const checkNote& note, notePlot plot);
// The plots a note has, in the order of notePlots.
std::vector<notePlot> plotsOf(const checkNote& note);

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
