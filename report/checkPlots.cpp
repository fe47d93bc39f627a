#include "report/checkPlots.h"

#include "report/lineChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kelvanorix {

namespace {

const QColor keyUpColour{110, 110, 110};
const QColor loopColour{40, 150, 60};
const QColor silentColour{200, 30, 30};

std::vector<QPointF> overTime(const std::vector<double>& levels, double step) {
    std::vector<QPointF> points;
    points.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        points.emplace_back(static_cast<double>(i) * step, levels[i]);
    return points;
}

lineChart levelChart(const checkNote& note, notePlot plot) {
    const checkEnvelope& take = plot == notePlot::tap ? note.tap : note.hold;
    lineChart chart;
    chart.title = QString::fromStdString(note.note + " " + note.format + ": ") + plotTitle(plot);
    chart.xAxis = "seconds from the key-down";
    chart.yAxis = "level (dBFS)";
    chart.empty = "no level measured";
    chart.curves = {
        {"plugin", pluginColour, overTime(take.plugin, note.envelopeStepSeconds)},
        {"instrument", instrumentColour, overTime(take.instrument, note.envelopeStepSeconds)}};
    const std::size_t frames = std::max(take.plugin.size(), take.instrument.size());
    chart.xTo = std::max(
        {static_cast<double>(frames) * note.envelopeStepSeconds, take.keyUpSeconds * 1.2, 0.01});
    chart.fitY(6, 78, -120);
    chart.marks.push_back({take.keyUpSeconds, "key up", keyUpColour});
    if (note.loop)
        chart.spans.push_back({note.loop->startSeconds, note.loop->endSeconds, "loop", loopColour});
    if (plot == notePlot::hold && note.stopsSoundingAt)
        chart.marks.push_back({*note.stopsSoundingAt, "instrument silent", silentColour});
    return chart;
}

// Brightness is compared in dB: a share of energy of 0 is drawn at the floor.
double brightnessDb(double share) {
    return 10 * std::log10(std::max(share, 1e-6));
}

lineChart velocityChart(const checkNote& note, notePlot plot) {
    lineChart chart;
    chart.title = QString::fromStdString(note.note + " " + note.format + ": ") + plotTitle(plot);
    chart.xAxis = "velocity";
    chart.empty = "no velocities measured";
    chart.xFrom = 0;
    chart.xTo = 128;
    chart.legendLeft = true;
    lineChart::curve plugin{"plugin", pluginColour, {}, true};
    lineChart::curve instrument{"instrument", instrumentColour, {}, true};
    for (const checkVelocity& layer : note.velocities) {
        if (plot == notePlot::velocity) {
            plugin.points.emplace_back(layer.velocity, layer.pluginDb);
            instrument.points.emplace_back(layer.velocity, layer.instrumentDb);
        } else {
            plugin.points.emplace_back(layer.velocity, brightnessDb(layer.pluginBrightness));
            instrument.points.emplace_back(layer.velocity,
                                           brightnessDb(layer.instrumentBrightness));
        }
    }
    chart.curves = {plugin, instrument};
    if (plot == notePlot::velocity) {
        chart.yAxis = "level (dBFS)";
        chart.fitY(6, 78, -120);
    } else {
        chart.yAxis = "energy above the 4th harmonic (dB)";
        chart.fitY(3, 60, -60);
    }
    return chart;
}

} // namespace

const char* plotName(notePlot plot) {
    switch (plot) {
    case notePlot::tap:
        return "level-tap";
    case notePlot::hold:
        return "level-hold";
    case notePlot::velocity:
        return "velocity";
    case notePlot::brightness:
        return "brightness";
    }
    return "plot";
}

QString plotTitle(notePlot plot) {
    switch (plot) {
    case notePlot::tap:
        return "tap, level over time";
    case notePlot::hold:
        return "hold, level over time";
    case notePlot::velocity:
        return "level against velocity";
    case notePlot::brightness:
        return "brightness against velocity";
    }
    return {};
}

void paintNotePlot(QPainter& painter, const QRect& area, const checkNote& note, notePlot plot) {
    const bool overTime = plot == notePlot::tap || plot == notePlot::hold;
    (overTime ? levelChart(note, plot) : velocityChart(note, plot)).paint(painter, area);
}

} // namespace kelvanorix
