/*
 * Builds line charts from one note of a check's report and paints them. paintNotePlot chooses a
 * builder by the plot asked for; the builder fills a fresh lineChart from the note's values, and
 * that chart then paints itself into the given area. Nothing is kept between calls, so a picture
 * depends only on the note, the plot and the area. plotsOf tells a caller which plots a note has,
 * while plotName and plotTitle supply the words for file names and headings.
 */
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

// Value i lands at i * step seconds, so the first one stands at the key-down: with a step of 0.01,
// value 50 is drawn at 0.5.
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
    // The time axis ends at the largest of three: 250 values 0.01 s apart give 2.5 and a key-up at
    // 0.5 gives 0.6, so it ends at 2.5. The factor 1.2 keeps the key-up mark inside the axis when
    // the curves stop short of it, and 0.01 keeps the end above 0 when there are no values and the
    // key-up is at 0.
    chart.xTo = std::max(
        {static_cast<double>(frames) * note.envelopeStepSeconds, take.keyUpSeconds * 1.2, 0.01});
    chart.fitY(6, 78, -120);
    chart.marks.push_back({take.keyUpSeconds, "key up", keyUpColour});
    if (note.loop)
        chart.spans.push_back({note.loop->startSeconds, note.loop->endSeconds, "loop", loopColour});
    // The report gives this time inside the hold's own object, so it says nothing about the tap
    // and is left off that chart.
    if (plot == notePlot::hold && note.stopsSoundingAt)
        chart.marks.push_back({*note.stopsSoundingAt, "instrument silent", silentColour});
    return chart;
}

// Brightness is compared in dB: a share of energy of 0 is drawn at the floor.
double brightnessDb(double share) {
    // The clamp has to come before the logarithm, since log10(0) is minus infinity. A share of 1
    // gives 0 dB, 0.5 about -3 dB, and 0 is raised to 1e-6, which gives -60 dB.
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
    // Both curves get a point at the same x for each layer, in the report's order; nothing sorts
    // the layers here.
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

// The wave in milliseconds from the wrap, where the loop's end joins its start.
lineChart loopChart(const checkNote& note) {
    lineChart chart;
    QString title =
        QString::fromStdString(note.note + " " + note.format + ": ") + plotTitle(notePlot::loop);
    // The click is optional even where there is a loop, so the title is extended only when it was
    // measured: -42.31 reads ", click -42.3 dB".
    if (note.loop && note.loop->clickDb)
        title += QString(", click %1 dB").arg(*note.loop->clickDb, 0, 'f', 1);
    chart.title = title;
    chart.xAxis = "milliseconds from the wrap";
    chart.yAxis = "amplitude";
    chart.empty = "the hold ends before the loop wraps";
    // These ranges stand when there is no wave to draw; further down they are replaced by ones
    // taken from the samples.
    chart.xFrom = -20;
    chart.xTo = 20;
    chart.yFrom = -1;
    chart.yTo = 1;
    // Both levels are checked before the dereferences below, so a note without a loop, or a loop
    // without a wave, yields a chart with axes and no curves.
    if (!note.loop || !note.loop->aroundWrap)
        return chart;
    const checkWave& wave = *note.loop->aroundWrap;
    // Moves the samples from key-down seconds to milliseconds from the loop's end. With
    // fromSeconds 1.98, a step of 0.0001 and the loop's end at 2.0, sample 0 falls at -20 and
    // sample 200 at 0, under the wrap mark.
    const auto overWrap = [&](const std::vector<double>& samples) {
        std::vector<QPointF> points;
        points.reserve(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            points.emplace_back(1000.0 *
                                    (wave.fromSeconds + static_cast<double>(i) * wave.stepSeconds -
                                     note.loop->endSeconds),
                                samples[i]);
        return points;
    };
    chart.curves = {{"plugin", pluginColour, overWrap(wave.plugin)},
                    {"instrument", instrumentColour, overWrap(wave.instrument)}};
    double peak = 0;
    for (const lineChart::curve& curve : chart.curves)
        for (const QPointF& point : curve.points)
            peak = std::max(peak, std::fabs(point.y()));
    // The axis is kept symmetric about 0 with 15% to spare: a peak of 0.4 gives -0.46 to 0.46.
    // Silent samples keep -1 to 1, as a peak of 0 would leave the axis no height.
    if (peak > 0) {
        chart.yTo = 1.15 * peak;
        chart.yFrom = -chart.yTo;
    }
    // The longer curve sets the width: 400 samples of 0.0001 s make 40 ms. With both curves empty
    // the width is 0 and the default range stays.
    const double span = static_cast<double>(std::max(wave.plugin.size(), wave.instrument.size())) *
                        wave.stepSeconds * 1000.0;
    if (span > 0) {
        chart.xFrom = 1000.0 * (wave.fromSeconds - note.loop->endSeconds);
        chart.xTo = chart.xFrom + span;
    }
    chart.marks.push_back({0.0, "wrap", loopColour});
    return chart;
}

} // namespace

// Looks at the loop alone: the other four plots count as present even when their values are empty,
// and so does a loop whose wave was not recorded.
bool hasPlot(const checkNote& note, notePlot plot) {
    return plot != notePlot::loop || note.loop.has_value();
}

std::vector<notePlot> plotsOf(const checkNote& note) {
    std::vector<notePlot> plots;
    for (const notePlot plot : notePlots)
        if (hasPlot(note, plot))
            plots.push_back(plot);
    return plots;
}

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
    case notePlot::loop:
        return "loop-wrap";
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
    case notePlot::loop:
        return "wave at the loop's wrap";
    }
    return {};
}

// Does not ask hasPlot first; loopChart copes by itself with a note that has no loop.
void paintNotePlot(QPainter& painter, const QRect& area, const checkNote& note, notePlot plot) {
    if (plot == notePlot::loop)
        loopChart(note).paint(painter, area);
    else if (plot == notePlot::tap || plot == notePlot::hold)
        levelChart(note, plot).paint(painter, area);
    else
        velocityChart(note, plot).paint(painter, area);
}

} // namespace kelvanorix
