/*
 * Paints text three times in shifted colours so that it looks sunken. The size hint reserves room
 * for the offsets.
 */
#include "SunkenLabel.h"

#include <QPainter>

namespace orvelan {

SunkenLabel::SunkenLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setAccessibleName(text);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize SunkenLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    // The hint adds the depth plus 2 px each way, room for the copies offset up-left and
    // down-right.
    return {fm.horizontalAdvance(m_text) + m_depth + 2, fm.height() + m_depth + 2};
}

void SunkenLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    // With a depth of 3, r is inset 1 px at the top and left and 4 px at the bottom and right. The
    // light copy then shifts by 2 px.
    const QRect r = rect().adjusted(1, 1, -m_depth - 1, -m_depth - 1);
    const int flags = Qt::AlignLeft | Qt::AlignTop;
    p.setPen(m_shadow.darker(160));
    p.drawText(r.translated(-1, -1), flags, m_text);
    p.setPen(m_light);
    p.drawText(r.translated(m_depth - 1, m_depth - 1), flags, m_text);
    p.setPen(m_shadow);
    // The face is drawn last so it covers the middle of both offset copies.
    p.drawText(r, flags, m_text);
}

}  // namespace orvelan
