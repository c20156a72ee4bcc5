#include "BarChartMarks.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace orvelan {

namespace {

constexpr double kArrowLength = 20;  // from the bar's end to its mark, when nothing is in the way
constexpr double kPad = 8;           // around a mark's text
constexpr double kGap = 2;           // between a mark and anything else
constexpr double kStepAlong = 3;     // how far a mark moves out along its arrow per try
constexpr double kStepAcross = 2;    // and sideways

// The screen direction in which a mark moves out from its bar's end: the bars' own direction
// when the chart is seen straight on. A turned chart's bars recede at a slant and lie close
// together across it, so its marks stand out to the right (or above) in screen rows.
QPointF outDirection(const BarChartLayout &L, bool horizontal)
{
    const QPointF plain = horizontal ? QPointF(1, 0) : QPointF(0, -1);
    if (!L.projection.isOblique())
        return plain;
    const QPointF d = L.projection.map(horizontal ? QVector3D(1, 0, 0) : QVector3D(0, 1, 0)) - L.projection.map(QVector3D());
    const double len = std::hypot(d.x(), d.y());
    return len > 0 ? d / len : plain;
}

// Across the bars, on the screen: a mark's row is its place along this direction.
QPointF acrossDirection(const BarChartLayout &L, bool horizontal)
{
    const QPointF d = outDirection(L, horizontal);
    return QPointF(-d.y(), d.x());
}

double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// One way a mark may read, with the cost of giving up that much.
struct Reading {
    QString text;
    QSizeF size;
    int cost;
};

// Whether a segment passes through the inside of a rectangle (Liang-Barsky clipping).
bool lineHitsRect(const QLineF &line, const QRectF &r)
{
    if (line.p1() == line.p2())
        return false;
    double t0 = 0, t1 = 1;
    const double dx = line.dx(), dy = line.dy();
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {line.x1() - r.left(), r.right() - line.x1(), line.y1() - r.top(), r.bottom() - line.y1()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] <= 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 >= t1)
            return false;
    }
    return t1 - t0 > 1e-9;
}

}  // namespace

bool rectHitsConvex(const QRectF &r, const QPolygonF &hull)
{
    if (hull.size() < 3 || !r.intersects(hull.boundingRect()))
        return false;
    const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    // Separating axes: the rectangle's own two were tried by the bounding box; the hull's edges remain.
    for (qsizetype i = 0; i < hull.size(); ++i) {
        const QPointF a = hull[i], b = hull[(i + 1) % hull.size()];
        const QPointF normal(b.y() - a.y(), a.x() - b.x());
        double hmin = std::numeric_limits<double>::max(), hmax = -hmin, rmin = hmin, rmax = -hmin;
        for (const QPointF &p : hull) {
            hmin = std::min(hmin, dot(p, normal));
            hmax = std::max(hmax, dot(p, normal));
        }
        for (const QPointF &p : corners) {
            rmin = std::min(rmin, dot(p, normal));
            rmax = std::max(rmax, dot(p, normal));
        }
        if (rmax <= hmin + 1e-9 || rmin >= hmax - 1e-9)
            return false;
    }
    return true;
}

QPolygonF convexHull(std::vector<QPointF> pts)
{
    std::sort(pts.begin(), pts.end(), [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3)
        return QPolygonF(QList<QPointF>(pts.begin(), pts.end()));
    auto cross = [](QPointF o, QPointF a, QPointF b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<QPointF> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
            --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
    return QPolygonF(QList<QPointF>(hull.begin(), hull.end()));
}

int markRow(const BarChartLayout &L, bool horizontal, const QRectF &mark)
{
    const QPointF axis = acrossDirection(L, horizontal);
    const double at = dot(mark.center(), axis);
    int row = -1;
    double best = std::numeric_limits<double>::max();
    for (const BarChartLayout::Bar &b : L.bars) {
        const double d = std::abs(dot(b.markAnchor, axis) - at);
        if (d < best) {
            best = d;
            row = b.index;
        }
    }
    return row;
}

namespace {

// One pass of the marks in the order asked, each taking the first place that fits for the best
// reading it can have; readings better than the group fewest are not tried.
enum class MarkOrder { Tallest, Along, Back };

int placeMarksOnce(BarChartLayout &L, const BarChartSettings &s, const BarChartModel &model, const QRectF &bounds,
                   const std::vector<QRectF> &keepClear, size_t fewest, MarkOrder sequence)
{
    const bool horizontal = s.orientation == BarOrientation::Horizontal;
    const QFontMetricsF fm(L.markFont);
    // A mark moves out along its bar's direction, and sideways across the bars, so it stays
    // in its bar's row whatever the projection.
    const QPointF axis = acrossDirection(L, horizontal);
    const QPointF out = outDirection(L, horizontal);
    const QPointF aside = axis;

    auto sizeOf = [&fm](const QString &text) {
        double w = 0;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString &line : lines)
            w = std::max(w, fm.horizontalAdvance(line));
        return QSizeF(w + kPad, lines.size() * fm.height());
    };
    // The mark's rectangle for the point its arrow reaches.
    auto rectAt = [horizontal](QPointF end, QSizeF size) {
        return horizontal ? QRectF(end.x(), end.y() - size.height() / 2, size.width(), size.height())
                          : QRectF(end.x() - size.width() / 2, end.y() - size.height(), size.width(), size.height());
    };

    // The tallest bars' marks go first, as they have the least room to choose from; or the
    // bars in their order along the label axis, either way.
    std::vector<BarChartLayout::Bar *> order;
    for (BarChartLayout::Bar &b : L.bars)
        order.push_back(&b);
    std::stable_sort(order.begin(), order.end(), [sequence](const BarChartLayout::Bar *a, const BarChartLayout::Bar *b) {
        if (sequence == MarkOrder::Tallest)
            return a->length > b->length || (a->length == b->length && a->index < b->index);
        return sequence == MarkOrder::Along ? a->index < b->index : a->index > b->index;
    });

    std::vector<QRectF> placed;
    std::vector<QLineF> arrows;
    int cost = 0;
    for (BarChartLayout::Bar *b : order) {
        const int i = b->index;
        const QString label = model.bar(i).label;
        const QString share = model.shareText(i);
        const QString numbers = QStringLiteral("%1 of %2").arg(share, model.totalText());
        const double ownAt = dot(b->markAnchor, axis);
        // How far the mark may stand aside and still be read as its own bar's: short of halfway
        // to the neighbouring bar.
        double row = std::numeric_limits<double>::max();
        for (const BarChartLayout::Bar &o : L.bars)
            if (o.index != i)
                row = std::min(row, std::abs(dot(o.markAnchor, axis) - ownAt) / 2);
        row = std::min(row, horizontal ? bounds.height() : bounds.width());
        auto inOwnRow = [&](const QRectF &r) {
            const double at = dot(r.center(), axis);
            const double own = std::abs(at - ownAt);
            for (const BarChartLayout::Bar &o : L.bars)
                if (o.index != i && std::abs(at - dot(o.markAnchor, axis)) <= own + 0.5)
                    return false;
            return true;
        };
        // The arrow meets the mark at the point of its near side closest to the bar's end.
        auto arrowTo = [&](const QRectF &r) {
            return horizontal ? QPointF(r.left(), std::clamp(b->markAnchor.y(), r.top() + 3, std::max(r.top() + 3, r.bottom() - 3)))
                              : QPointF(std::clamp(b->markAnchor.x(), r.left() + 4, std::max(r.left() + 4, r.right() - 4)), r.bottom());
        };
        auto fits = [&](const QRectF &r, const QLineF &arrow) {
            if (!bounds.contains(r) || !inOwnRow(r))
                return false;
            const QRectF wide = r.adjusted(-kGap, -kGap, kGap, kGap);
            for (const QRectF &k : keepClear)
                if (wide.intersects(k))
                    return false;
            for (const QRectF &m : placed)
                if (wide.intersects(m) || lineHitsRect(arrow, m))
                    return false;
            for (const QLineF &a : arrows)
                if (lineHitsRect(a, wide))
                    return false;
            for (const BarChartLayout::Bar &o : L.bars)
                if (o.index != i && rectHitsConvex(wide, o.outline))
                    return false;
            return true;
        };

        // The readings, best first, in groups: within a group a mark stays nearer its bar
        // rather than read more.
        std::vector<std::vector<Reading>> groups(3);
        const QString whole = label + QLatin1Char(' ') + numbers;
        groups[0].push_back({whole, sizeOf(whole), 0});
        const double blank = fm.horizontalAdvance(QLatin1Char(' '));
        if (horizontal) {
            // The label shortened to the room before the chart's edge or the legend.
            const QPointF end = b->markAnchor + out * kArrowLength;
            double right = bounds.right();
            for (const QRectF &k : keepClear)
                if (k.left() > end.x() && k.top() < end.y() + fm.height() && k.bottom() > end.y() - fm.height())
                    right = std::min(right, k.left() - kGap);
            const double room = right - end.x() - kPad - kGap - fm.horizontalAdvance(numbers) - blank;
            const QString shortLabel = fm.elidedText(label, Qt::ElideRight, room);
            if (!label.isEmpty() && shortLabel != label && shortLabel.size() > 1) {
                const QString text = shortLabel + QLatin1Char(' ') + numbers;
                groups[0].push_back({text, sizeOf(text), 0});
            }
        } else {
            // The label over the numbers, shortened to their width.
            const double width = std::max(fm.horizontalAdvance(numbers), std::min(fm.horizontalAdvance(label), 60.0));
            const QString text = fm.elidedText(label, Qt::ElideRight, width) + QLatin1Char('\n') + numbers;
            groups[0].push_back({text, sizeOf(text), 0});
            // One line much wider than the bars stand apart would crowd out the neighbours' marks.
            if (groups[0][0].size.width() > 1.3 * 2 * row)
                std::swap(groups[0][0], groups[0][1]);
        }
        groups[1].push_back({numbers, sizeOf(numbers), 1});
        groups[2].push_back({share, sizeOf(share), 2});

        // Out along the arrow as far as the bounds go, each reading in turn; only then may a
        // horizontal bar's mark come back over the end of its own bar (no arrow then).
        const double reach = std::hypot(bounds.width(), bounds.height());
        std::vector<double> outward, back;
        for (double a = kArrowLength; a <= reach; a += kStepAlong)
            outward.push_back(a);
        if (horizontal)
            for (double a = kArrowLength - kStepAlong; a > -b->length - kArrowLength; a -= kStepAlong)
                back.push_back(a);
        auto tryPlace = [&](const std::vector<Reading> &group, double along, double sideLimit) {
            for (const Reading &r : group)
                for (double side = 0; side < sideLimit + kStepAcross; side += kStepAcross)
                    for (double sign : {1.0, -1.0}) {
                        if (side == 0 && sign < 0)
                            continue;
                        const QRectF rect = rectAt(b->markAnchor + out * along + aside * (side * sign), r.size);
                        const QLineF arrow(b->markAnchor, along < kArrowLength ? b->markAnchor : arrowTo(rect));
                        if (!fits(rect, arrow))
                            continue;
                        b->mark = {rect, r.text, Qt::AlignCenter};
                        b->arrowEnd = arrow.p2();
                        cost += r.cost;
                        placed.push_back(rect);
                        arrows.push_back(arrow);
                        return true;
                    }
            return false;
        };
        // A mark level with its bar reading less comes before one that reads more off to the side.
        bool done = false;
        for (const std::vector<double> *alongs : {&outward, &back})
            for (double sideLimit : {row * 0.35, row})
                for (size_t g = fewest; g < groups.size() && !done; ++g)
                    for (double along : *alongs) {
                        if (along > kArrowLength && !bounds.intersects(rectAt(b->markAnchor + out * along, groups[g][0].size)))
                            break;  // gone out of the chart
                        if ((done = tryPlace(groups[g], along, sideLimit)))
                            break;
                    }
        if (!done) {
            b->mark = {};
            b->arrowEnd = b->markAnchor;
            // Leaving out the mark of a bar one can see costs more than that of a bar too short
            // to tell from the floor.
            cost += model.bar(i).count * 100 >= model.axisMaximum() ? 20 : 10;
        }
    }
    return cost;
}

}  // namespace

int placeBarMarks(BarChartLayout &L, const BarChartSettings &s, const BarChartModel &model, const QRectF &bounds,
                  const std::vector<QRectF> &keepClear)
{
    // A mark that reads whole may crowd out others: the marks are placed again reading less,
    // all of them, and the pass that gives up least is kept.
    struct Placed {
        BarChartLayout::Text mark;
        QPointF arrowEnd;
    };
    std::vector<Placed> best;
    int bestCost = std::numeric_limits<int>::max();
    for (size_t fewest = 0; fewest < 3 && bestCost > 0; ++fewest)
        for (MarkOrder sequence : {MarkOrder::Tallest, MarkOrder::Along, MarkOrder::Back}) {
            const int cost = placeMarksOnce(L, s, model, bounds, keepClear, fewest, sequence);
            if (cost >= bestCost)
                continue;
            bestCost = cost;
            best.clear();
            for (const BarChartLayout::Bar &b : L.bars)
                best.push_back({b.mark, b.arrowEnd});
            if (bestCost == 0)
                break;
        }
    for (size_t k = 0; k < L.bars.size(); ++k) {
        L.bars[k].mark = best[k].mark;
        L.bars[k].arrowEnd = best[k].arrowEnd;
    }
    return bestCost;
}

}  // namespace orvelan
