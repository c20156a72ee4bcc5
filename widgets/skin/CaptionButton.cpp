/*
 * Configures a fixed-size push button with its own caption colour, held in the palette's
 * ButtonText role.
 */
#include "CaptionButton.h"

namespace orvelan {

CaptionButton::CaptionButton(const QString &objectName, const QString &text, QSize size, QWidget *parent,
                             const QColor &captionColor)
    : QPushButton(text, parent)
{
    setObjectName(objectName);
    setFixedSize(size);
    // With autoDefault off, the button does not become the default even while it has focus.
    setAutoDefault(false);
    setDefault(false);
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, captionColor);
    setPalette(pal);
    setAccessibleName(text);
}

QColor CaptionButton::captionColor() const
{
    // Read back from the palette, so this reflects any later palette change.
    return palette().color(QPalette::ButtonText);
}

}  // namespace orvelan
