#pragma once

#include <QFont>
#include <QStringList>
#include <QString>

namespace orvelan {

// A font by family and pixel size. A machine without the family falls back to the closest sans
// font at the same pixel size; a heavy family ("Arial Black") keeps its weight in the fallback.
QFont skinFont(const QString &family, int pixelSize, bool bold = false, bool italic = false);

}  // namespace orvelan
