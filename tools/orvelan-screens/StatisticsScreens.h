#pragma once

#include <QString>

namespace orvelan {

// Pictures of every tab of the statistics window, on a demo database of 1,000 patient rows made
// beside the alias's file (the alias is pointed at it), as statistics-NN.png. Returns false if a
// file cannot be written.
bool saveStatisticsScreens(const QString &outDir);

// The same pictures over an existing database file, as OUTDIR/NAME-NN.png: the charts as they
// come out at the counts of a large database (the alias is pointed at the file).
bool saveStatisticsScreens(const QString &databaseFile, const QString &outDir, const QString &name);

}  // namespace orvelan
