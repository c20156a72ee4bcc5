#pragma once

#include <QString>

namespace orvelan {

class TForm1;

// Pictures of a dictionary window and of the search window after a search, shown from the main
// window's menu as the user opens them. Returns false if a file cannot be written.
bool saveDictionaryAndSearchScreens(TForm1 *main, const QString &outDir);

}  // namespace orvelan
