#pragma once

#include "BarChartModel.h"
#include "BarChartProjection.h"
#include "BarChartSettings.h"

#include <QFont>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <vector>

namespace orvelan {

// Where everything of one chart goes for a given size: title, legend, the 3D scene with its
// walls, bars and grid, axis labels and marks. Painting, hit tests and tests read it.
struct BarChartLayout {
    struct Text {
        QRectF rect;
        QString text;
        int flags = 0;  // Qt::AlignmentFlag | Qt::TextFlag
    };
    struct Bar {
        int index = 0;       // the bar's position in the result
        Prism prism;         // empty when the bar has no length
        QColor color;
        double length = 0;   // along the count axis, in scene units
        QPolygonF outline;   // the bar as seen: the convex hull of its projected corners
        QPointF markAnchor;  // the end of the bar, where the mark's arrow starts
        QPointF arrowEnd;    // where the arrow meets the mark
        Text mark;           // empty text and rect: no room anywhere, the tooltip and the table read it
    };
    struct LegendLine {
        QRectF swatch;
        Text text;
        QColor color;
    };
    struct Segment {
        QVector3D from, to;
    };

    QRectF bounds;
    QFont titleFont, axisFont, legendFont, markFont;
    Text title;

    QRectF legend;
    std::vector<LegendLine> legendLines;

    ChartProjection projection = ChartProjection::oblique({});
    float width = 0, height = 0, depth = 0;  // the scene box, in scene units
    double countAxisLength = 0;              // scene units from 0 to the axis maximum
    std::vector<Bar> bars;                   // in drawing order, far to near
    std::vector<Segment> countGrid, labelGrid, axes;
    std::vector<std::pair<QPointF, QPointF>> ticks;
    std::vector<Text> countLabels, barLabels;
    Text notice;  // "counting" or a failure, over the back wall
    // What the marks gave up to stay clear of one another and of everything else: 0 when each
    // reads whole (its label perhaps shortened), more for the numbers alone, the share alone or
    // no mark at all.
    int markCost = 0;

    // The bar at a position of the result, or nullptr.
    const Bar *barAt(int index) const;
    // The bar under a point of the chart (its front outline), or -1.
    int barIndexAt(QPointF point) const;
};

BarChartLayout layOutBarChart(const BarChartSettings &settings, const BarChartModel &model, QSizeF size);

}  // namespace orvelan
