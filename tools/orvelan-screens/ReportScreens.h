#pragma once

#include <QString>

namespace orvelan {

class TForm1;

// The print preview of the Intoxications register's patient page and the period report window,
// as print-preview.png and period-report.png. False when a picture cannot be written.
bool saveReportScreens(TForm1 *main, const QString &outDir);

}  // namespace orvelan
