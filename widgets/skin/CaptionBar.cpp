/*
 * Sets up a label as a caption bar: white italic text centred on a dark blue background, with a
 * height fixed from the font.
 */
#include "CaptionBar.h"

#include "SkinFont.h"

namespace orvelan {

CaptionBar::CaptionBar(const QString &objectName, const QString &text, QWidget *parent, int pixelSize)
    : QLabel(text, parent)
{
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setFont(skinFont(QStringLiteral("Arial"), pixelSize, false, true));
    // Without auto-fill, the Window colour set below would not be painted behind the text.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(Qt::darkBlue));
    pal.setColor(QPalette::WindowText, QColor(Qt::white));
    setPalette(pal);
    setAlignment(Qt::AlignCenter);
    // The height is the font's line height plus 8 px, so a 15 px line height gives a 23 px bar.
    setFixedHeight(QFontMetrics(font()).height() + 8);
    setAccessibleName(text);
}

}  // namespace orvelan
