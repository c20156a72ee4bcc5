#include "BarChartLayout.h"

#include "BarChartMarks.h"
#include "SkinFont.h"

#include <QFontMetricsF>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace orvelan {

namespace {

constexpr double kMargin = 4;
constexpr double kArrowLength = 20;  // from the bar's end to its mark
constexpr double kBarShare = 0.7;    // of each bar's slot along the label axis
constexpr int kRoundPoints = 24;     // of a cylinder's cross-section

const QString kCounting = QStringLiteral("Идёт подсчёт…");

// The front outline of a bar lying along +x from 0 to length, between y0 and y1, in the plane z.
std::vector<QVector3D> outline(BarShape shape, double length, double y0, double y1, float z, bool horizontal)
{
    auto pt = [&](double along, double across) {
        return horizontal ? QVector3D(float(along), float(across), z) : QVector3D(float(across), float(along), z);
    };
    std::vector<QVector3D> out;
    if (shape == BarShape::Arrow) {
        // A shaft of 60 % of the bar's thickness under a head of the full thickness.
        const double thick = y1 - y0, mid = (y0 + y1) / 2;
        const double head = std::min(thick * 0.6, length);
        const double neck = length - head;
        const double s0 = mid - thick * 0.3, s1 = mid + thick * 0.3;
        if (neck > 0.5)
            out = {pt(0, s0), pt(neck, s0), pt(neck, y0), pt(length, mid), pt(neck, y1), pt(neck, s1), pt(0, s1)};
        else
            out = {pt(0, y0), pt(length, mid), pt(0, y1)};
    } else {
        out = {pt(0, y0), pt(length, y0), pt(length, y1), pt(0, y1)};
    }
    return out;
}

Prism barPrism(const BarChartSettings &s, double length, double centre, double thick, float depth)
{
    const bool horizontal = s.orientation == BarOrientation::Horizontal;
    Prism p;
    if (s.shape == BarShape::Cylinder) {
        // A round cross-section in the plane across the bar, swept along it.
        for (int k = 0; k < kRoundPoints; ++k) {
            const double t = 2 * M_PI * k / kRoundPoints;
            const float across = float(centre + thick / 2 * std::cos(t));
            const float z = float(depth / 2 + depth / 2 * std::sin(t));
            p.base.push_back(horizontal ? QVector3D(0, across, z) : QVector3D(across, 0, z));
        }
        p.sweep = horizontal ? QVector3D(float(length), 0, 0) : QVector3D(0, float(length), 0);
    } else {
        p.base = outline(s.shape, length, centre - thick / 2, centre + thick / 2, 0, horizontal);
        p.sweep = QVector3D(0, 0, depth);
    }
    return p;
}

// A text broken at blanks into at most maxLines lines of the width; the last line is shortened
// with an ellipsis when the text goes on.
QString wrapLines(const QFontMetricsF &fm, const QString &text, double width, int maxLines)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    int used = 0;
    for (; used < words.size(); ++used) {
        const QString candidate = line.isEmpty() ? words[used] : line + QLatin1Char(' ') + words[used];
        if (line.isEmpty() || fm.horizontalAdvance(candidate) <= width) {
            line = candidate;
            continue;
        }
        if (int(lines.size()) + 1 == maxLines)
            break;
        lines << line;
        line = words[used];
    }
    if (used < words.size())
        line += QLatin1Char(' ') + QStringList(words.mid(used)).join(QLatin1Char(' '));
    lines << fm.elidedText(line, Qt::ElideRight, width);
    for (QString &l : lines)
        l = fm.elidedText(l, Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

double widest(const QFontMetricsF &fm, const QString &text)
{
    double w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// The count labels: the smallest step of 1, 2 or 5 times a power of ten whose labels, measured
// where they stand, keep clear of one another; labels grow with the counts, so the step grows
// with them. When not even one step fits, the largest round number the axis reaches stands
// beside 0, or alone.
std::vector<qint64> chooseTicks(qint64 top, const std::function<QRectF(qint64)> &labelRect, QSizeF gap)
{
    auto clear = [&](const std::vector<qint64> &ticks) {
        std::vector<QRectF> rects;
        for (qint64 v : ticks)
            rects.push_back(labelRect(v).adjusted(-gap.width() / 2, -gap.height() / 2, gap.width() / 2, gap.height() / 2));
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (rects[i].intersects(rects[j]))
                    return false;
        return true;
    };
    std::vector<qint64> nice;
    for (qint64 power = 1; power <= top; power *= 10) {
        for (qint64 m : {1, 2, 5})
            if (m * power <= top)
                nice.push_back(m * power);
        if (power > std::numeric_limits<qint64>::max() / 100)
            break;
    }
    for (qint64 step : nice) {
        if (top / step > 200)
            continue;
        std::vector<qint64> ticks;
        for (qint64 v = 0; v <= top; v += step)
            ticks.push_back(v);
        if (clear(ticks))
            return ticks;
    }
    for (auto it = nice.rbegin(); it != nice.rend(); ++it)
        if (clear({0, *it}))
            return {0, *it};
    // An axis too short for two labels shows its scale by the largest round number alone.
    return {nice.empty() ? 0 : nice.back()};
}

}  // namespace

const BarChartLayout::Bar *BarChartLayout::barAt(int index) const
{
    for (const Bar &b : bars)
        if (b.index == index)
            return &b;
    return nullptr;
}

int BarChartLayout::barIndexAt(QPointF point) const
{
    // Nearest first: the bar drawn last is the one seen.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (it->prism.base.empty())
            continue;
        for (const Prism::Face &f : it->prism.faces())
            if (projection.faces(f.normal) && projection.map(f.points).containsPoint(point, Qt::OddEvenFill))
                return it->index;
    }
    return -1;
}

namespace {

// One layout; markRoom asks for more room for the marks over vertical bars than the first try
// gave them: a further line of marks, as long as the plot keeps 40 % of its height.
BarChartLayout layOut(const BarChartSettings &s, const BarChartModel &model, QSizeF size, int markRoom)
{
    BarChartLayout L;
    const bool horizontal = s.orientation == BarOrientation::Horizontal;
    L.bounds = QRectF(QPointF(0, 0), size);
    L.titleFont = skinFont(s.titleFamily, s.titlePixelSize);
    L.axisFont = skinFont(QStringLiteral("Arial"), 11);
    L.legendFont = skinFont(QStringLiteral("Arial"), 11);
    L.markFont = skinFont(QStringLiteral("Arial"), 11);
    const QFontMetricsF tfm(L.titleFont), afm(L.axisFont), lfm(L.legendFont), mfm(L.markFont);
    const QRectF outer = L.bounds.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const int n = model.barCount();

    // Title: its line is kept even when it is empty.
    L.title = {QRectF(outer.left(), outer.top(), outer.width(), tfm.height() + 2), s.title,
               Qt::AlignHCenter | Qt::AlignVCenter};
    const double top = L.title.rect.bottom() + 4;

    // Legend at the right: one line per bar, the longest texts shortened to keep the plot wide.
    // A line shortens its label, never its value.
    const double swatch = 10, lineHeight = std::max(lfm.height(), swatch) + 2;
    const double maxText = std::max(outer.width() < 320 ? 80.0 : 100.0, outer.width() * 0.28 - swatch - 14);
    const double legendBlank = lfm.horizontalAdvance(QLatin1Char(' '));
    double textWidth = 0;
    std::vector<QString> lines;
    for (int k = 0; k < n; ++k) {
        const int i = s.legendReversed ? n - 1 - k : k;
        const QString value = model.legendValue(i), label = model.bar(i).label;
        const double labelRoom = maxText - lfm.horizontalAdvance(value) - legendBlank;
        QString shown = lfm.elidedText(label, Qt::ElideRight, std::max(0.0, labelRoom));
        if (shown.isEmpty() && !label.isEmpty())
            shown = QStringLiteral("…");
        lines.push_back(s.legendText == LegendText::ValueThenLabel ? value + QLatin1Char(' ') + shown
                                                                    : shown + QLatin1Char(' ') + value);
        textWidth = std::max(textWidth, lfm.horizontalAdvance(lines.back()));
    }
    const double legendWidth = n ? 6 + swatch + 5 + textWidth + 6 : 30;
    const double legendHeight = n ? n * lineHeight + 6 : 12;
    const double shadow = 3;
    double legendTop = L.bounds.height() * s.legendTopPercent / 100.0;
    legendTop = std::clamp(legendTop, outer.top(), std::max(outer.top(), outer.bottom() - shadow - legendHeight));
    L.legend = QRectF(outer.right() - shadow - legendWidth, legendTop, legendWidth, legendHeight);
    for (int k = 0; k < n; ++k) {
        const int i = s.legendReversed ? n - 1 - k : k;
        const double y = L.legend.top() + 3 + k * lineHeight;
        BarChartLayout::LegendLine line;
        line.swatch = QRectF(L.legend.left() + 6, y + (lineHeight - swatch) / 2, swatch, swatch);
        line.text = {QRectF(line.swatch.right() + 5, y, textWidth + 2, lineHeight), lines[size_t(k)],
                     Qt::AlignLeft | Qt::AlignVCenter};
        line.color = model.bar(i).color;
        L.legendLines.push_back(line);
    }

    // The scene's share of the chart: zoomed about its centre, moved by the offsets, and kept
    // inside the chart (an offset that would push it out trims the side it moves towards).
    // A legend raised into the title's line stands over the scene, which then takes the whole
    // width below it; otherwise the legend stands beside the scene.
    const bool legendAbove = n && L.legend.top() < top && L.legend.bottom() + shadow + 4 < (top + outer.bottom()) / 2;
    const QRectF area(outer.left(), top, (legendAbove ? outer.right() : L.legend.left() - 8) - outer.left(),
                      outer.bottom() - top);
    const double zoom = std::clamp(s.zoomPercent, 10, 400) / 100.0;
    QRectF scene(0, 0, area.width() * zoom, area.height() * zoom);
    scene.moveCenter(area.center() + QPointF(s.horizontalOffset, s.verticalOffset));
    scene = scene.intersected(area);
    if (legendAbove)
        scene.setTop(std::max(scene.top(), L.legend.bottom() + shadow + 4));
    // The title keeps clear of a legend in its line.
    if (L.legend.top() < L.title.rect.bottom())
        L.title.rect.setRight(std::max(L.title.rect.left() + 10, L.legend.left() - 4));

    // The depth grows with the setting but never eats the plot: 100 % is a fifth of the scene.
    const double shortSide = std::min(scene.width(), scene.height());
    const double depth = shortSide * (0.06 + 0.14 * std::clamp(s.depthPercent, 0, 100) / 100.0);
    const double tick = s.countTickLength;
    const qint64 axisTop = model.axisMaximum();
    const double axisMax = double(axisTop);
    const QLocale locale = BarChartModel::locale();
    // No count label is wider than the largest count: the digits of the faces used are all as wide.
    const double countLabelWidth = afm.horizontalAdvance(locale.toString(axisTop)) + 2;

    // Bar labels and the room they need.
    std::vector<QString> barTexts(static_cast<size_t>(n));
    double leftReserve = 0, bottomReserve = 0, topReserve = 0, labelBoxWidth = 0, labelHeight = afm.height();
    if (horizontal) {
        (s.countAxisOnTop ? topReserve : bottomReserve) = afm.height() + tick + 3;
        const double slot = n ? (scene.height() - topReserve - bottomReserve - depth) / n : scene.height();
        const int maxLines = s.wrapLeftLabels ? std::max(1, int(slot / afm.lineSpacing())) : 1;
        double natural = 0;
        for (int i = 0; i < n; ++i)
            natural = std::max(natural, afm.horizontalAdvance(model.bar(i).label));
        double cap = std::min(natural, std::max(scene.width() * (s.wrapLeftLabels ? 0.3 : 0.38), 70.0));
        // Wrapped labels break between words, never inside one, while the longest word fits.
        if (s.wrapLeftLabels)
            for (int i = 0; i < n; ++i)
                for (const QString &word : model.bar(i).label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    cap = std::max(cap, std::min(afm.horizontalAdvance(word) + 1, scene.width() * 0.45));
        for (int i = 0; i < n; ++i) {
            barTexts[size_t(i)] = wrapLines(afm, model.bar(i).label, cap, maxLines);
            labelBoxWidth = std::max(labelBoxWidth, widest(afm, barTexts[size_t(i)]));
            labelHeight = std::max(labelHeight, (barTexts[size_t(i)].count(QLatin1Char('\n')) + 1) * afm.lineSpacing());
        }
        leftReserve = labelBoxWidth + 8;
    } else {
        leftReserve = n ? countLabelWidth + tick + 4 : tick + 4;
        const double slot = n ? (scene.width() - leftReserve - depth) / n : scene.width();
        int linesNeeded = 1;
        for (int i = 0; i < n; ++i) {
            barTexts[size_t(i)] = wrapLines(afm, model.bar(i).label, std::max(20.0, slot), 2);
            linesNeeded = std::max(linesNeeded, int(barTexts[size_t(i)].count(QLatin1Char('\n'))) + 1);
        }
        labelHeight = linesNeeded * afm.lineSpacing();
        bottomReserve = labelHeight + 6;
    }

    // The front plane: the back wall is it shifted up and right by the depth.
    QRectF front(scene.left() + leftReserve, scene.top() + topReserve + depth, 0, 0);
    front.setRight(scene.right() - depth);
    front.setBottom(scene.bottom() - bottomReserve);

    // Room for the marks: over vertical bars, a line or two (and a tier more per extra try);
    // beside horizontal bars, the count axis leaves every bar room for its whole mark where
    // that keeps the bars long enough to compare, else for its numbers.
    const double markPad = 8, markLine = mfm.height();
    std::vector<QString> numbers(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        numbers[size_t(i)] = QStringLiteral("%1 of %2").arg(model.shareText(i), model.totalText());
    const double markTop = L.title.rect.bottom() + 1;
    if (n && !horizontal) {
        const double slot = front.width() / n;
        double tallest = markLine + 2;
        for (int i = 0; i < n; ++i)
            if (mfm.horizontalAdvance(model.markText(i)) + markPad > slot * 1.3)
                tallest = 2 * markLine + 2;
        // A further tier only while the plot keeps at least 40 % of its height.
        const double plotLeft = front.bottom() - std::max(front.top(), markTop + depth / 2 + kArrowLength + tallest);
        const double tier = markLine + 4;
        tallest += std::min(double(markRoom), std::floor((plotLeft - (front.bottom() - front.top()) * 0.4) / tier)) * tier;
        front.setTop(std::max(front.top(), markTop + depth / 2 + kArrowLength + tallest));
    } else if (n) {
        // The bars keep at least half the plot's width; within that, each bar leaves room for
        // the longest of its mark's readings that fits: whole, the numbers, the share.
        // Marks may reach past a zoomed scene to the chart's edge, or to the legend beside it.
        const double markRight = legendAbove ? outer.right() : std::max(scene.right(), L.legend.left() - 6);
        const double available = markRight - front.left() - depth / 2 - kArrowLength - 2;
        const double floorWidth = (scene.right() - depth - front.left()) * 0.5;
        double width = front.width();
        for (int i = 0; i < n; ++i) {
            const double share = double(model.bar(i).count) / axisMax;
            if (share <= 0)
                continue;
            double fitted = floorWidth;
            for (const QString &text : {model.markText(i), numbers[size_t(i)], model.shareText(i)}) {
                const double w = (available - mfm.horizontalAdvance(text) - markPad) / share;
                if (w >= floorWidth) {
                    fitted = w;
                    break;
                }
            }
            width = std::min(width, fitted);
        }
        front.setWidth(width);
    }
    front.setHeight(std::max(10.0, front.height()));
    front.setWidth(std::max(10.0, front.width()));

    L.width = float(front.width());
    L.height = float(front.height());
    L.depth = float(depth);
    L.countAxisLength = horizontal ? front.width() : front.height();

    // The projection: oblique from the front plane's lower left corner, or turned and fitted
    // into the same room.
    L.projection = ChartProjection::oblique(front.bottomLeft());
    if (!s.orthogonal) {
        const QRectF room(front.left(), front.top() - depth, front.width() + depth, front.height() + depth);
        const QVector3D centre(L.width / 2, L.height / 2, L.depth / 2);
        ChartProjection turned = ChartProjection::turned(s.rotation, s.elevation, centre, 1.0, QPointF(0, 0));
        QRectF box;
        for (int c = 0; c < 8; ++c) {
            const QPointF p = turned.map(QVector3D(c & 1 ? L.width : 0, c & 2 ? L.height : 0, c & 4 ? L.depth : 0));
            box = box.isNull() ? QRectF(p, QSizeF(0.01, 0.01)) : box.united(QRectF(p, QSizeF(0.01, 0.01)));
        }
        const double scale = std::min(room.width() / box.width(), room.height() / box.height());
        L.projection = turned.scaledAbout(QPointF(0, 0), scale).translated(room.center() - box.center() * scale);
    }
    const ChartProjection &P = L.projection;

    // Bars: each in its slot along the label axis, as long as its count.
    const double labelSpan = horizontal ? L.height : L.width;
    const double slot = n ? labelSpan / n : labelSpan;
    L.bars.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        BarChartLayout::Bar b;
        b.index = i;
        b.color = model.bar(i).color;
        b.length = double(model.bar(i).count) / axisMax * L.countAxisLength;
        const double centre = (i + 0.5) * slot;
        if (b.length > 0.5) {
            b.prism = barPrism(s, b.length, centre, slot * kBarShare, L.depth);
            std::vector<QPointF> corners;
            for (const QVector3D &q : b.prism.base) {
                corners.push_back(P.map(q));
                corners.push_back(P.map(q + b.prism.sweep));
            }
            b.outline = convexHull(std::move(corners));
        }
        // The mark's arrow starts at the bar's end: halfway into the depth (a cylinder's axis, the
        // middle of a vertical bar's top), or on the front of a flat-fronted horizontal bar, level
        // with its label however deep the chart.
        const float z = horizontal && s.shape != BarShape::Cylinder ? 0.0f : L.depth / 2;
        const QVector3D end = horizontal ? QVector3D(float(b.length), float(centre), z)
                                         : QVector3D(float(centre), float(b.length), z);
        b.markAnchor = P.map(end);
        b.arrowEnd = b.markAnchor;
        L.bars.push_back(std::move(b));
    }
    std::stable_sort(L.bars.begin(), L.bars.end(), [&P](const BarChartLayout::Bar &a, const BarChartLayout::Bar &b) {
        auto key = [&P](const BarChartLayout::Bar &x) {
            return x.prism.base.empty() ? -1e9 : P.nearness(x.prism.centre());
        };
        return key(a) < key(b);
    });

    // Count labels with their ticks, as many as can stand apart.
    const float W = L.width, H = L.height, D = L.depth;
    auto countLabel = [&](qint64 v) {
        const float at = float(double(v) / axisMax * L.countAxisLength);
        const QString text = locale.toString(v);
        const double tw = afm.horizontalAdvance(text) + 2;
        if (!horizontal) {
            const QPointF p = P.map({0, at, 0});
            return std::pair(std::pair(p, p - QPointF(tick, 0)),
                             BarChartLayout::Text{QRectF(p.x() - tick - 2 - tw, p.y() - afm.height() / 2, tw, afm.height()),
                                                  text, Qt::AlignRight | Qt::AlignVCenter});
        }
        if (s.countAxisOnTop) {
            const QPointF p = P.map({at, H, D});
            return std::pair(std::pair(p, p - QPointF(0, tick)),
                             BarChartLayout::Text{QRectF(p.x() - tw / 2, p.y() - tick - 1 - afm.height(), tw, afm.height()),
                                                  text, Qt::AlignHCenter | Qt::AlignBottom});
        }
        const QPointF p = P.map({at, 0, 0});
        return std::pair(std::pair(p, p + QPointF(0, tick)),
                         BarChartLayout::Text{QRectF(p.x() - tw / 2, p.y() + tick + 1, tw, afm.height()), text,
                                              Qt::AlignHCenter | Qt::AlignTop});
    };
    const QSizeF tickGap(afm.horizontalAdvance(QLatin1Char('0')), afm.height() * 0.5);
    const std::vector<qint64> tickValues =
        n ? chooseTicks(axisTop, [&](qint64 v) { return countLabel(v).second.rect; }, tickGap) : std::vector<qint64>{};
    for (qint64 v : tickValues) {
        auto [tickLine, text] = countLabel(v);
        L.ticks.push_back(tickLine);
        L.countLabels.push_back(text);
    }

    // Grid and axes.
    std::vector<double> gridAt;
    for (size_t k = 0; k < tickValues.size(); ++k) {
        const double v = double(tickValues[k]) / axisMax * L.countAxisLength;
        if (s.countGridCentred) {
            if (k + 1 < tickValues.size())
                gridAt.push_back((v + double(tickValues[k + 1]) / axisMax * L.countAxisLength) / 2);
        } else if (tickValues[k] > 0) {
            gridAt.push_back(v);
        }
    }
    for (double v : gridAt) {
        const float f = float(v);
        if (horizontal) {
            L.countGrid.push_back({{f, 0, D}, {f, H, D}});
            L.countGrid.push_back({{f, 0, 0}, {f, 0, D}});
        } else {
            L.countGrid.push_back({{0, f, D}, {W, f, D}});
            L.countGrid.push_back({{0, f, 0}, {0, f, D}});
        }
    }
    for (int i = 0; i < n; ++i) {
        const float c = float((i + 0.5) * slot);
        if (horizontal) {
            L.labelGrid.push_back({{0, c, D}, {W, c, D}});
            L.labelGrid.push_back({{0, c, 0}, {0, c, D}});
        } else {
            L.labelGrid.push_back({{c, 0, D}, {c, H, D}});
            L.labelGrid.push_back({{c, 0, 0}, {c, 0, D}});
        }
    }
    L.axes.push_back({{0, 0, 0}, {0, H, 0}});
    L.axes.push_back({{0, 0, 0}, {W, 0, 0}});
    if (s.countAxisOnTop)
        L.axes.push_back({{0, H, D}, {W, H, D}});

    // Bar labels along the label axis.
    for (int i = 0; i < n; ++i) {
        const float c = float((i + 0.5) * slot);
        const QString &text = barTexts[size_t(i)];
        if (horizontal) {
            // A cylinder lies around its axis halfway into the depth: its label stands level
            // with that axis, where its mark's arrow meets its end, not with the front.
            const QPointF p = P.map({0, c, 0});
            const double y = s.shape == BarShape::Cylinder ? P.map({0, c, D / 2}).y() : p.y();
            const double h = (text.count(QLatin1Char('\n')) + 1) * afm.lineSpacing();
            L.barLabels.push_back({QRectF(p.x() - 4 - labelBoxWidth, y - h / 2, labelBoxWidth, h), text,
                                   Qt::AlignRight | Qt::AlignVCenter});
        } else {
            const QPointF p = P.map({c, 0, 0});
            const double w = std::max(20.0, slot);
            L.barLabels.push_back({QRectF(p.x() - w / 2, p.y() + 3, w, labelHeight), text, Qt::AlignHCenter | Qt::AlignTop});
        }
    }

    // Marks, clear of the texts around them: the axis labels (as far as their text reaches),
    // the legend with its shadow and the title.
    std::vector<QRectF> keepClear;
    for (const BarChartLayout::Text &t : L.countLabels)
        keepClear.push_back(t.rect);
    for (const BarChartLayout::Text &t : L.barLabels) {
        const double w = widest(afm, t.text), h = (t.text.count(QLatin1Char('\n')) + 1) * afm.lineSpacing();
        const double left = t.flags & Qt::AlignRight ? t.rect.right() - w : t.rect.center().x() - w / 2;
        const double y = t.flags & Qt::AlignTop ? t.rect.top() : t.rect.center().y() - h / 2;
        keepClear.push_back(QRectF(left, y, w, h));
    }
    keepClear.push_back(L.legend.adjusted(0, 0, shadow, shadow));
    if (!s.title.isEmpty()) {
        QRectF titleText(0, 0, tfm.horizontalAdvance(s.title) + 2, tfm.height());
        titleText.moveCenter(L.title.rect.center());
        keepClear.push_back(titleText.intersected(L.title.rect));
    }
    // Marks may stand in the title's line, beside its text.
    const QRectF markBounds = outer;
    L.markCost = placeBarMarks(L, s, model, markBounds, keepClear);

    if (model.state() != BarChartModel::State::Ready) {
        const QRectF wall = P.map(std::vector<QVector3D>{{0, 0, D}, {W, 0, D}, {W, H, D}, {0, H, D}}).boundingRect();
        L.notice = {wall, model.isCounting() ? kCounting : model.failure(), int(Qt::AlignCenter) | int(Qt::TextWordWrap)};
    }
    return L;
}

}  // namespace

BarChartLayout layOutBarChart(const BarChartSettings &s, const BarChartModel &model, QSizeF size)
{
    // Marks that had to give up some of their text get more room, as long as that helps.
    BarChartLayout best = layOut(s, model, size, 0);
    for (int room = 1; room <= 2 && best.markCost > 0 && s.orientation == BarOrientation::Vertical; ++room) {
        BarChartLayout more = layOut(s, model, size, room);
        if (more.markCost < best.markCost)
            best = std::move(more);
    }
    return best;
}

}  // namespace orvelan
