#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

namespace kelvanorix {

// A plot of curves on two linear axes, with a legend, upright marks (the key-up) and shaded
// spans (a loop): what the check's pictures are made of.
struct lineChart {
    struct curve {
        QString name;
        QColor colour;
        std::vector<QPointF> points;
        bool dots = false; // a dot at each point too, for curves of few points
    };
    struct mark {
        double x = 0;
        QString label;
        QColor colour;
    };
    struct span {
        double from = 0, to = 0;
        QString label;
        QColor colour;
    };

    QString title, xAxis, yAxis;
    double xFrom = 0, xTo = 1, yFrom = 0, yTo = 1;
    std::vector<curve> curves;
    std::vector<mark> marks;
    std::vector<span> spans;
    QString empty;           // said in the plot when no curve has a point
    bool legendLeft = false; // for curves that rise to the right

    // Fits the upright axis to the curves' values, in steps of step, no lower than floor below
    // the highest and no lower than lowest.
    void fitY(double step, double floorBelowTop, double lowest);

    void paint(QPainter& painter, const QRect& area) const;
};

} // namespace kelvanorix
