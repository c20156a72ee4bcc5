#pragma once

#include <QColor>
#include <QString>

namespace orvelan {

enum class BarOrientation { Vertical, Horizontal };
enum class BarShape { Rectangle, Cylinder, Arrow };
// What a legend line reads after the bar's colour.
enum class LegendText { ValueThenLabel, LabelThenValue };

// Everything a window declares about one bar chart. A window fills one of these per chart and
// leaves the drawing, the marks, the legend and the menu to BarChart.
struct BarChartSettings {
    // The series: one bar per result row, read from these columns.
    QString labelColumn;
    QString countColumn;
    BarOrientation orientation = BarOrientation::Vertical;
    BarShape shape = BarShape::Rectangle;

    // Title: always takes its line, even when empty.
    QString title;
    QString titleFamily = QStringLiteral("Arial");
    int titlePixelSize = 11;
    QColor titleColor = Qt::white;

    // 3D view. Depth in per cent of the chart; offsets in pixels move the scene (positive:
    // right and down); zoom in per cent. A chart that is not orthogonal is turned by its
    // rotation and elevation (degrees, 360 = seen straight on) and drawn in parallel projection.
    int depthPercent = 15;
    int horizontalOffset = 0;
    int verticalOffset = 0;
    int zoomPercent = 100;
    bool orthogonal = true;
    int rotation = 360;
    int elevation = 360;
    int perspective = 0;

    // Background: a vertical gradient from silver to this grey level (red = green = blue).
    int backgroundGrey = 128;
    // Walls: the back wall is a frame over the background unless solid; the left wall is
    // filled only when it has a colour.
    bool backWallSolid = false;
    QColor backWallColor = Qt::white;
    QColor leftWallColor = QColor();  // invalid: not filled

    // Axes. The count axis runs along the left (vertical bars) or the bottom (horizontal bars),
    // or along the top edge when asked.
    bool countAxisOnTop = false;
    QColor leftAxisGridColor = QColor(0x80, 0x80, 0x80);
    bool wrapLeftLabels = false;
    bool countGridSolid = false;
    bool countGridCentred = false;  // grid lines halfway between the count labels
    int countTickLength = 4;

    // Legend at the right; its top at this share of the height.
    int legendTopPercent = 10;
    LegendText legendText = LegendText::ValueThenLabel;
    bool legendReversed = false;
    QColor legendShadowColor = QColor(0, 0, 0, 110);
};

}  // namespace orvelan
