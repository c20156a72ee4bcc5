/*
 * Draws a horizontal header whose captions may wrap and whose sections may carry a filter button,
 * and turns a click on that button into filterRequested instead of a sort. paintSection lets the
 * style draw only the frame, then draws the caption, its own sort arrow and the filter arrow. It
 * places them through captionRect and filterButtonRect, which hit testing also uses. Turning
 * wrapping on or off recomputes geometry, since sectionSizeFromContents then makes the header
 * taller. A press on a filter button is held until the release, which emits only if it also lands
 * on a button.
 */
#include "GridHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace orvelan {

namespace {
// Pixel widths kept free on a section's right: the filter button, then the sort arrow, inside a
// margin on each side.
constexpr int kFilterButtonWidth = 14;
constexpr int kMargin = 3;
constexpr int kSortArrowWidth = 9;
}

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Clicks on sections reach the base class for sorting, except those on a filter button, which
    // mousePressEvent takes first.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GridHeader::setWrapping(bool on)
{
    m_wrap = on;
    // updateGeometries makes the header ask sectionSizeFromContents again, so its height follows
    // the change.
    updateGeometries();
    viewport()->update();
}

void GridHeader::setFilterButtons(bool on)
{
    m_filterButtons = on;
    viewport()->update();
}

void GridHeader::setFiltered(int section, bool on)
{
    // m_filtered holds logical section indexes; setting one section twice keeps a single entry.
    if (on)
        m_filtered.insert(section);
    else
        m_filtered.erase(section);
    viewport()->update();
}

QRect GridHeader::filterButtonRect(int section) const
{
    // With buttons off the rect is empty and contains no point, so mouse handling falls through to
    // the header.
    if (!m_filterButtons)
        return {};
    const int x = sectionViewportPosition(section);
    const int w = sectionSize(section);
    // The button sits at the section's right edge with one pixel spare, at most 16 high, at y 1 in
    // header terms. Example: a section at x 100, 80 wide, gives a button from x 165 to 178.
    return QRect(x + w - kFilterButtonWidth - 1, 1, kFilterButtonWidth, std::min(height() - 2, 16));
}

QRect GridHeader::captionRect(const QRect &section) const
{
    QRect r = section.adjusted(kMargin, 2, -kMargin, -2);
    if (m_filterButtons)
        r.setRight(r.right() - kFilterButtonWidth);
    // Room for the arrow is taken only for the sorted section, found through the rect's centre
    // since only the rect is passed in.
    if (sortIndicatorSection() == logicalIndexAt(section.center()) && isSortIndicatorShown())
        r.setRight(r.right() - kSortArrowWidth);
    return r;
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    // The frame and the sort arrow come from the style; the caption is drawn here so that it
    // can wrap.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    const QString caption = opt.text;
    const auto sort = opt.sortIndicator;
    opt.text.clear();
    // Text and arrow are cleared so the style draws only the frame; otherwise they would overlap
    // the caption drawn below.
    opt.sortIndicator = QStyleOptionHeader::None;  // drawn below, beside the caption
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();

    const QVariant align = model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole) : QVariant();
    // An alignment from the model wins; without one captions are centred and top-aligned so
    // wrapped lines start at the top.
    Qt::Alignment a = align.isValid() ? Qt::Alignment(align.toInt()) : Qt::Alignment(Qt::AlignHCenter | Qt::AlignTop);
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(captionRect(rect), int(a) | (m_wrap ? Qt::TextWordWrap : 0), caption);
    painter->restore();

    if (sort != QStyleOptionHeader::None) {
        const QRect c = captionRect(rect);
        // The arrow is centred 3 px left of the caption rect's right edge, at the height of the
        // middle of the first text line.
        const QPointF at(c.right() - 3, c.top() + fontMetrics().height() / 2.0);
        const bool up = sort == QStyleOptionHeader::SortUp;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        // d flips the triangle: for SortUp the tip is 2 px above the centre, otherwise 2 px below.
        const qreal d = up ? -1 : 1;
        painter->drawPolygon(QPolygonF{{at.x() - 3, at.y() - 1.5 * d}, {at.x() + 3, at.y() - 1.5 * d}, {at.x(), at.y() + 2 * d}});
        painter->restore();
    }
    if (m_filterButtons) {
        // filterButtonRect's y is in header terms; it is moved by rect.top() to match the rect the
        // painter was given.
        const QRect b = filterButtonRect(logicalIndex).translated(0, rect.top());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool on = isFiltered(logicalIndex);
        painter->setPen(Qt::NoPen);
        // The Highlight colour marks sections set by setFiltered, Mid all others.
        painter->setBrush(on ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
        const QPointF c = QRectF(b).center();
        const QPolygonF arrow{{c.x() - 4, c.y() - 2}, {c.x() + 4, c.y() - 2}, {c.x(), c.y() + 3}};
        painter->drawPolygon(arrow);
        painter->restore();
    }
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // A section is at least one text line plus 6 px high, even when the style asks for less.
    size.setHeight(std::max(size.height(), fontMetrics().height() + 6));
    if (!m_wrap || !model())
        return size;
    const QString caption = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    // The width leaves out both margins, the filter button if shown and the sort arrow room in
    // every section; the 10 px floor keeps word wrap from a zero or negative width.
    const int width = std::max(sectionSize(logicalIndex) - 2 * kMargin - (m_filterButtons ? kFilterButtonWidth : 0) -
                                   kSortArrowWidth, 10);
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, caption);
    size.setHeight(std::max(size.height(), needed.height() + 6));
    return size;
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    // A press on a button is accepted here so the base class neither sorts nor starts a drag.
    m_pressedOnFilter = section >= 0 && filterButtonRect(section).contains(event->position().toPoint());
    if (m_pressedOnFilter) {
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressedOnFilter) {
        m_pressedOnFilter = false;
        const int section = logicalIndexAt(event->position().toPoint());
        // Emitted only when the release also lands on a filter button, which may be another
        // section's; releasing elsewhere does nothing.
        if (section >= 0 && filterButtonRect(section).contains(event->position().toPoint()))
            emit filterRequested(section);
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

}  // namespace orvelan
