#pragma once

#include <QString>
#include <functional>

namespace orvelan {

// Writes a file whole or not at all: `write` fills a temporary file in the target's folder and
// returns true when done; only then is it renamed over the target. A write that returns false
// (cancelled) or throws leaves the target as it was and no temporary file behind. Returns
// whether the target was written; failures of the file system throw EngineError.
bool writeWholeFile(const QString &path, const std::function<bool(const QString &tempPath)> &write);

}  // namespace orvelan
