/*
 * Draws a focus rectangle around the whole current row of a QTableView, from a transparent child
 * that ignores the mouse and lies over the view's viewport. The constructor ties repainting to
 * scrolling, column resizes, current-index changes and model resets. An event filter on the
 * viewport keeps the overlay the viewport's size. Each paint computes the row rect afresh from the
 * view, so nothing is cached between paints.
 */
#include "RowFocusFrame.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTableView>

namespace orvelan {

RowFocusFrame::RowFocusFrame(QTableView *view) : QWidget(view->viewport()), m_view(view)
{
    setObjectName(QStringLiteral("RowFocusFrame"));
    // Clicks pass through to the cells below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view->viewport()->rect());
    // The viewport is watched because the overlay is its child and must stay its size.
    view->viewport()->installEventFilter(this);
    const auto repaint = [this] { update(); };
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
    // The selection model and model connections are made only for those set at construction.
    if (view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, repaint);
    if (view->model())
        connect(view->model(), &QAbstractItemModel::modelReset, this, repaint);
    show();
}

QRect RowFocusFrame::frameRect() const
{
    if (!m_view || !m_view->model())
        return {};
    const QModelIndex current = m_view->currentIndex();
    const int columns = m_view->model()->columnCount();
    if (!current.isValid() || columns == 0)
        return {};
    const QRect first = m_view->visualRect(m_view->model()->index(current.row(), 0));
    const QRect last = m_view->visualRect(m_view->model()->index(current.row(), columns - 1));
    // Uniting the first and last cells spans the row, in viewport coordinates like the overlay;
    // the one-pixel trim keeps the right and bottom lines inside the cells.
    return first.united(last).adjusted(0, 0, -1, -1);
}

void RowFocusFrame::paintEvent(QPaintEvent *)
{
    const QRect r = frameRect();
    if (r.isEmpty())
        return;
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = r;
    option.backgroundColor = palette().color(QPalette::Highlight);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    // Styles that draw no focus frame of their own still show the row.
    p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    p.drawRect(r);
}

bool RowFocusFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize)
        setGeometry(m_view->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvelan
