#include "SkinFont.h"

namespace orvelan {

QFont skinFont(const QString &family, int pixelSize, bool bold, bool italic)
{
    QFont font;
    // The list lets fontconfig pick a metric-compatible face before the generic sans one.
    font.setFamilies(QStringList{family, QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setItalic(italic);
    if (family.contains(QLatin1String("Black"), Qt::CaseInsensitive))
        font.setWeight(QFont::Black);
    else if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

}  // namespace orvelan
