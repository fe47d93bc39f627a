/*
 * Draws a line chart with a title, labelled axes, shaded spans, upright marks and a legend through
 * a QPainter, and picks a value range for its upright axis. fitY reads the points and writes yFrom
 * and yTo, so it belongs after the curves are filled and before paint, which only reads the chart.
 * Painting goes from back to front, so each layer may cover the ones before it. One mapping from
 * axis values to pixels places spans, grid, marks and curves alike.
 */
#include "report/lineChart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kelvanorix {

namespace {

// A tick spacing of 1, 2 or 5 times a power of ten that gives about count ticks.
double tickStep(double range, int count) {
    // Range must be above zero, as its logarithm is taken. A range of 3 with count 8 gives raw
    // 0.375 and power 0.1; 0.1 and 0.2 are too small, so the step is 0.5.
    const double raw = range / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (raw <= factor * power)
            return factor * power;
    return 10 * power;
}

QString tickText(double value, double step) {
    // Just enough decimals to tell neighbouring ticks apart: none for a step of 5, one for 0.5,
    // two for 0.05.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    return QString::number(value, 'f', decimals);
}

} // namespace

void lineChart::fitY(double step, double floorBelowTop, double lowest) {
    double top = -1e300, bottom = 1e300;
    for (const curve& each : curves)
        for (const QPointF& point : each.points) {
            top = std::max(top, point.y());
            bottom = std::min(bottom, point.y());
        }
    // Still crossed only when no curve has a point; the axis then gets a fixed range.
    if (top < bottom) {
        yFrom = -60;
        yTo = 0;
        return;
    }
    // Leaves at least half a step free: with step 10, a top of -12 gives 0 and a top of -3 gives
    // 10.
    yTo = std::ceil((top + step / 2) / step) * step; // room above the loudest
    // The 0.01 pushes a bottom that lies on a step down to the next: -60 with step 10 gives -70.
    yFrom = std::max({std::floor(bottom / step - 0.01) * step, yTo - floorBelowTop, lowest});
    // A high lowest can reach yTo; one step of height keeps the range above zero for paint's
    // division.
    if (yFrom >= yTo)
        yFrom = yTo - step;
}

void lineChart::paint(QPainter& painter, const QRect& area) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, Qt::white);
    const QFontMetrics metrics(painter.font());
    const int line = metrics.height();
    // Leaves room on the left for tick labels and the turned axis title, above for the title, and
    // below for tick labels and the axis title.
    const QRect plot =
        area.adjusted(metrics.horizontalAdvance("-120.0") + line + 8, line * 2, -12, -line * 2 - 6);
    if (plot.width() < 10 || plot.height() < 10) {
        painter.restore();
        return;
    }
    // Pixel rows grow downwards, so y is subtracted from the bottom. Neither coordinate is limited
    // to the plot here.
    const auto at = [&](double x, double y) {
        return QPointF(plot.left() + (x - xFrom) / (xTo - xFrom) * plot.width(),
                       plot.bottom() - (y - yFrom) / (yTo - yFrom) * plot.height());
    };

    painter.setPen(Qt::black);
    const QFont normal = painter.font();
    QFont bold = normal;
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(area.left(), area.top(), area.width(), line * 2), Qt::AlignCenter,
                     title);
    painter.setFont(normal);

    // The spans first, under the grid and the curves.
    for (const span& each : spans) {
        // Cut to the axis by hand, as no clipping is set yet; a span wholly outside ends up
        // reversed and is skipped.
        const QPointF from = at(std::max(each.from, xFrom), yTo);
        const QPointF to = at(std::min(each.to, xTo), yFrom);
        if (to.x() <= from.x())
            continue;
        QColor shade = each.colour;
        shade.setAlpha(50);
        painter.fillRect(QRectF(from, to), shade);
        painter.setPen(each.colour.darker(140));
        painter.drawText(QRectF(from.x() + 3, plot.top() + 2, to.x() - from.x(), line),
                         Qt::AlignLeft, each.label);
    }

    // The grid and its ticks.
    painter.setPen(QColor(225, 225, 225));
    const double xStep = tickStep(xTo - xFrom, 8), yStep = tickStep(yTo - yFrom, 6);
    const QColor tickColour(90, 90, 90);
    // Starts at the first multiple of the step inside the axis. The small allowance keeps the last
    // tick when repeated adding overshoots xTo slightly.
    for (double x = std::ceil(xFrom / xStep) * xStep; x <= xTo + xStep * 1e-6; x += xStep) {
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(at(x, yFrom), at(x, yTo));
        painter.setPen(tickColour);
        painter.drawText(QRectF(at(x, yFrom).x() - 40, plot.bottom() + 2, 80, line),
                         Qt::AlignHCenter | Qt::AlignTop, tickText(x, xStep));
    }
    for (double y = std::ceil(yFrom / yStep) * yStep; y <= yTo + yStep * 1e-6; y += yStep) {
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(at(xFrom, y), at(xTo, y));
        painter.setPen(tickColour);
        painter.drawText(
            QRectF(area.left(), at(xFrom, y).y() - line / 2.0, plot.left() - area.left() - 4, line),
            Qt::AlignRight | Qt::AlignVCenter, tickText(y, yStep));
    }
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    painter.drawText(QRect(plot.left(), plot.bottom() + line + 2, plot.width(), line),
                     Qt::AlignHCenter, xAxis);
    // The inner save confines the shift and turn to this title.
    painter.save();
    painter.translate(area.left() + line / 2.0 + 2, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2.0, -line / 2.0, plot.height(), line),
                     Qt::AlignCenter, yAxis);
    painter.restore();

    // Cuts off marks and curve parts outside the x range; the 3 pixels leave room for dots on the
    // edge.
    painter.setClipRect(plot.adjusted(-3, -3, 3, 3));
    for (const mark& each : marks) {
        painter.setPen(QPen(each.colour, 1.5, Qt::DashLine));
        painter.drawLine(at(each.x, yFrom), at(each.x, yTo));
        // Below, where the curves seldom are.
        painter.drawText(at(each.x, yFrom) + QPointF(4, -line / 2.0), each.label);
    }
    // Each curve wider than the next, so that one the next covers shows at its edges.
    bool drawn = false;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const curve& each = curves[c];
        if (each.points.empty())
            continue;
        drawn = true;
        QPainterPath path;
        for (std::size_t i = 0; i < each.points.size(); ++i) {
            // Values beyond the axis run along its edge instead of vanishing.
            const QPointF point =
                at(each.points[i].x(), std::clamp(each.points[i].y(), yFrom, yTo));
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        // Three curves get widths 6, 4 and 2.
        painter.setPen(QPen(each.colour, 2.0 + 2.0 * static_cast<double>(curves.size() - 1 - c)));
        // Clears the brush left by an earlier curve's dots, which would fill this path.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        // A path of one point draws no line, so a lone point gets a dot regardless.
        if (each.dots || each.points.size() == 1) {
            painter.setBrush(each.colour);
            for (const QPointF& point : each.points)
                painter.drawEllipse(at(point.x(), std::clamp(point.y(), yFrom, yTo)), 3, 3);
        }
    }
    painter.setClipping(false);
    if (!drawn && !empty.isEmpty()) {
        painter.setPen(tickColour);
        painter.drawText(plot, Qt::AlignCenter, empty);
    }

    // The legend, top right inside the plot.
    int width = 0;
    for (const curve& each : curves)
        width = std::max(width, metrics.horizontalAdvance(each.name));
    // The 32 covers the colour stroke and padding around the widest name; the 40 adds an 8 pixel
    // gap to the right edge.
    const QRect legend(legendLeft ? plot.left() + 8 : plot.right() - width - 40, plot.top() + 6,
                       width + 32, line * static_cast<int>(curves.size()) + 6);
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(legend);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const int y = legend.top() + 3 + line * static_cast<int>(i);
        painter.setPen(QPen(curves[i].colour, 3));
        painter.drawLine(legend.left() + 5, y + line / 2, legend.left() + 22, y + line / 2);
        painter.setPen(Qt::black);
        painter.drawText(QRect(legend.left() + 27, y, width + 4, line), Qt::AlignVCenter,
                         curves[i].name);
    }
    painter.restore();
}

} // namespace kelvanorix
