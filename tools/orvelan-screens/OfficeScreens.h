#pragma once

#include <QString>

namespace orvelan {
class TForm1;

// Pictures of the paid-services, directory, notebook and About windows over the demo data,
// written to OUTDIR as services.png, directory.png, notebook.png and about.png.
bool saveOfficeScreens(TForm1 *main, const QString &outDir);

}  // namespace orvelan
