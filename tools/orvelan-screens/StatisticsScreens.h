#pragma once

#include <QString>

namespace orvelan {

// Pictures of every tab of the statistics window, on a demo database of 1,000 patient rows made
// beside the alias's file (the alias is pointed at it). Returns false if a file cannot be written.
bool saveStatisticsScreens(const QString &outDir);

}  // namespace orvelan
