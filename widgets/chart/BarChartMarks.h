#pragma once

#include "BarChartLayout.h"

#include <QPolygonF>
#include <QRectF>
#include <vector>

namespace orvelan {

// Places every bar's mark of a laid-out chart: beside the end of its own bar (above a vertical
// bar, right of a horizontal one), inside bounds, clear of keepClear (axis labels, legend,
// title), of the other marks and of every other bar. A mark that would collide moves along
// its arrow or sideways within its bar's row, then reads less (label shortened, numbers only,
// share only), and only when nothing fits is it left out. Returns the cost (see markCost).
int placeBarMarks(BarChartLayout &L, const BarChartSettings &settings, const BarChartModel &model, const QRectF &bounds,
                  const std::vector<QRectF> &keepClear);

// Whether a rectangle and a convex polygon share more than an edge.
bool rectHitsConvex(const QRectF &rect, const QPolygonF &hull);
// The convex hull of points, counter-clockwise on the screen.
QPolygonF convexHull(std::vector<QPointF> points);

// Where a mark sits along the label axis, against the bars: the index of the bar whose end is
// nearest the mark's centre along that axis (its row), as a test or a reader would judge it.
int markRow(const BarChartLayout &L, bool horizontal, const QRectF &mark);

}  // namespace orvelan
