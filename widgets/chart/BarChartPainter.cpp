/*
 * Draws a chart that has already been laid out, from back to front: background, walls, grid, axes
 * and ticks, bars with their arrows, axis labels, marks, the notice, the title and the legend. All
 * positions come from the BarChartLayout. Scene points go through its ChartProjection, while
 * ticks, arrows, texts, marks and the legend are already screen coordinates. The painter's state
 * is saved and restored around the whole drawing, so the caller's pen, brush, font and hints stay
 * as they were.
 */
#include "BarChartPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace orvelan {

namespace {

const QColor kSilver(0xc0, 0xc0, 0xc0);
const QColor kNavy(0, 0, 0x80);
const QColor kWallPen(0x40, 0x40, 0x40);

// A face's colour under a light from the upper left front: fronts keep the bar's colour, tops
// come out lighter and sides darker.
QColor shaded(const QColor &base, const QVector3D &normal)
{
    static const QVector3D light = QVector3D(-0.35f, 0.75f, -0.55f).normalized();
    static const float frontLit = QVector3D::dotProduct(QVector3D(0, 0, -1), light);
    // A front face (normal 0, 0, -1) gives f = 1 and keeps the bar's colour. Faces lit more than
    // the front get f > 1 and sides lit less get f < 1.
    const float f = 1.0f + 0.45f * (QVector3D::dotProduct(normal, light) - frontLit);
    // Above 1 the added 40*(f-1) lifts dark channels too. With f = 1.2, channel 200 becomes 240 +
    // 8 = 248, and results are clamped to 0..255.
    auto channel = [f](int c) { return std::clamp(int(float(c) * f + (f > 1 ? 40 * (f - 1) : 0)), 0, 255); };
    return QColor(channel(base.red()), channel(base.green()), channel(base.blue()), base.alpha());
}

void drawSegments(QPainter &p, const ChartProjection &P, const std::vector<BarChartLayout::Segment> &segments)
{
    for (const BarChartLayout::Segment &s : segments)
        p.drawLine(P.map(s.from), P.map(s.to));
}

void drawText(QPainter &p, const BarChartLayout::Text &t) { p.drawText(t.rect, t.flags, t.text); }

void drawBar(QPainter &p, const ChartProjection &P, const BarChartSettings &s, const BarChartLayout::Bar &bar)
{
    std::vector<Prism::Face> faces = bar.prism.faces();
    // Faces turned away from the viewer are dropped, so only visible faces are painted.
    faces.erase(std::remove_if(faces.begin(), faces.end(), [&P](const Prism::Face &f) { return !P.faces(f.normal); }),
                faces.end());
    auto centre = [](const Prism::Face &f) {
        QVector3D c;
        for (const QVector3D &x : f.points)
            c += x;
        return c / float(f.points.size());
    };
    // Sorting by the nearness of each face's averaged centre paints farther faces first, so nearer
    // faces cover them.
    std::sort(faces.begin(), faces.end(),
              [&](const Prism::Face &a, const Prism::Face &b) { return P.nearness(centre(a)) < P.nearness(centre(b)); });
    const bool round = s.shape == BarShape::Cylinder;
    const QColor edge = bar.color.darker(220);
    for (const Prism::Face &f : faces) {
        const QColor c = shaded(bar.color, f.normal);
        // Side faces of a prism have four corners, while a cylinder's end faces have as many
        // corners as its cross-section.
        const bool side = round && f.points.size() == 4;
        // A cylinder's narrow side strips melt into one another; only its outline is drawn.
        p.setPen(side ? QPen(c, 0.8) : QPen(edge, 0.8));
        p.setBrush(c);
        p.drawPolygon(P.map(f.points));
    }
}

}  // namespace

void paintBarChart(QPainter &p, const BarChartSettings &s, const BarChartLayout &L)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const ChartProjection &P = L.projection;
    const float W = L.width, H = L.height, D = L.depth;

    // Background.
    QLinearGradient background(L.bounds.topLeft(), L.bounds.bottomLeft());
    background.setColorAt(0, kSilver);
    background.setColorAt(1, QColor(s.backgroundGrey, s.backgroundGrey, s.backgroundGrey));
    p.fillRect(L.bounds, background);

    // Walls: back, left and floor.
    const QPolygonF back = P.map(std::vector<QVector3D>{{0, 0, D}, {W, 0, D}, {W, H, D}, {0, H, D}});
    const QPolygonF left = P.map(std::vector<QVector3D>{{0, 0, 0}, {0, 0, D}, {0, H, D}, {0, H, 0}});
    const QPolygonF floor = P.map(std::vector<QVector3D>{{0, 0, 0}, {W, 0, 0}, {W, 0, D}, {0, 0, D}});
    p.setPen(QPen(kWallPen, 1));
    // The back wall is filled only when backWallSolid is set, the left wall only when its colour
    // is valid, and the floor only gets an outline.
    p.setBrush(s.backWallSolid ? QBrush(s.backWallColor) : QBrush(Qt::NoBrush));
    p.drawPolygon(back);
    p.setBrush(s.leftWallColor.isValid() ? QBrush(s.leftWallColor) : QBrush(Qt::NoBrush));
    p.drawPolygon(left);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(floor);

    // Grid: the count axis's lines, then the label axis's.
    const bool horizontal = s.orientation == BarOrientation::Horizontal;
    // In vertical charts the configured colour goes to the count grid, and in horizontal ones to
    // the label grid. The other grid is fixed grey.
    const QColor countGridColor = horizontal ? QColor(0x80, 0x80, 0x80) : s.leftAxisGridColor;
    const QColor labelGridColor = horizontal ? s.leftAxisGridColor : QColor(0x80, 0x80, 0x80);
    p.setPen(QPen(countGridColor, 1, s.countGridSolid ? Qt::SolidLine : Qt::DotLine));
    drawSegments(p, P, L.countGrid);
    // Label grid lines are always dotted, while count grid lines may be solid.
    p.setPen(QPen(labelGridColor, 1, Qt::DotLine));
    drawSegments(p, P, L.labelGrid);

    // Axes and ticks.
    p.setPen(QPen(Qt::black, 1));
    drawSegments(p, P, L.axes);
    // Ticks are already screen points and skip the projection.
    for (const auto &[a, b] : L.ticks)
        p.drawLine(a, b);

    // Bars, far to near, each with its mark's arrow: a nearer bar hides the arrow of a bar
    // behind it as it hides that bar.
    for (const BarChartLayout::Bar &bar : L.bars) {
        // A bar with an empty base has no body to draw, but its arrow is still drawn if it has a
        // mark.
        if (!bar.prism.base.empty())
            drawBar(p, P, s, bar);
        // Empty mark text means the mark was left out, so it has no arrow either.
        if (!bar.mark.text.isEmpty()) {
            p.setPen(QPen(kNavy, 1));
            p.drawLine(bar.markAnchor, bar.arrowEnd);
        }
    }

    // Labels.
    p.setFont(L.axisFont);
    p.setPen(Qt::black);
    for (const BarChartLayout::Text &t : L.countLabels)
        drawText(p, t);
    for (const BarChartLayout::Text &t : L.barLabels)
        drawText(p, t);

    // Marks over everything but the title and the legend.
    p.setFont(L.markFont);
    // Drawn in a second pass after the labels, so a mark box covers any bar label or axis it
    // overlaps.
    for (const BarChartLayout::Bar &bar : L.bars) {
        if (bar.mark.text.isEmpty())
            continue;
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(kSilver);
        p.drawRect(bar.mark.rect);
        // The pen changes after the box is drawn, so the outline is black and the text is navy.
        p.setPen(kNavy);
        drawText(p, bar.mark);
    }

    // "Counting" or a failure over the back wall.
    if (!L.notice.text.isEmpty()) {
        p.setFont(L.legendFont);
        p.setPen(kNavy);
        drawText(p, L.notice);
    }

    // Title.
    p.setFont(L.titleFont);
    p.setPen(s.titleColor);
    drawText(p, L.title);

    // Legend with its shadow.
    p.setPen(Qt::NoPen);
    p.setBrush(s.legendShadowColor);
    // The shadow is drawn first, shifted 3 pixels right and down with no pen. The white legend box
    // then covers all of it except the offset strip.
    p.drawRect(L.legend.translated(3, 3));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(L.legend);
    p.setFont(L.legendFont);
    for (const BarChartLayout::LegendLine &line : L.legendLines) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(line.color);
        p.drawRect(line.swatch);
        drawText(p, line.text);
    }
    p.restore();
}

}  // namespace orvelan
