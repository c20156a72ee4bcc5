/*
 * Draws a label over a white-to-grey gradient plate with a grey outline. Its size hint is computed
 * from the caption text.
 */
#include "CaptionPlate.h"

#include "SkinFont.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvelan {

CaptionPlate::CaptionPlate(const QString &objectName, const QString &text, QWidget *parent, int pixelSize)
    : QLabel(text, parent)
{
    setObjectName(objectName);
    setFont(skinFont(QStringLiteral("Arial Black"), pixelSize));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(Qt::darkBlue));
    setPalette(pal);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(8, 2, 8, 2);
    setAccessibleName(text);
}

QSize CaptionPlate::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 18 px covers the 8 px left and right margins plus 2 px. The 6 px covers the 2 px top and
    // bottom margins plus 2 px.
    return {fm.horizontalAdvance(text()) + 18, fm.height() + 6};
}

void CaptionPlate::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, QColor(0xd8, 0xd8, 0xd8));
        p.fillRect(rect(), gradient);
        p.setPen(QColor(0x80, 0x80, 0x80));
        // Shrinking by one pixel keeps the outline's right and bottom edges inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QLabel::paintEvent(event);
}

}  // namespace orvelan
