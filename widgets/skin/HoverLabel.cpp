/*
 * Swaps a label's text colour between two palette colours on mouse enter and leave. It records the
 * hover state as it goes.
 */
#include "HoverLabel.h"

namespace orvelan {

HoverLabel::HoverLabel(const QString &objectName, const QString &text, const QColor &color, const QColor &hoverColor,
                       QWidget *parent)
    : QLabel(text, parent), m_color(color), m_hoverColor(hoverColor)
{
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setAccessibleName(text);
    setAttribute(Qt::WA_Hover);
    paintIn(m_color);
}

// Changing only WindowText leaves the rest of the palette as inherited.
void HoverLabel::paintIn(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void HoverLabel::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    paintIn(m_hoverColor);
    // The base handler is still called so QLabel's own enter handling runs.
    QLabel::enterEvent(event);
}

void HoverLabel::leaveEvent(QEvent *event)
{
    m_hovered = false;
    paintIn(m_color);
    // m_color is restored on leave, even if the palette's text colour was changed meanwhile.
    QLabel::leaveEvent(event);
}

}  // namespace orvelan
