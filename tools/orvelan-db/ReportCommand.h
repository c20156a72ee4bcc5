#pragma once

#include <QStringList>

class QTextStream;

namespace orvelan {

// orvelan-db report --from DATE --to DATE [--format xlsx|pdf|csv] -o FILE: the period report of
// the program's window, written to a file (the format from --format, else from the file's
// suffix). Dates as YYYY-MM-DD or DD.MM.YYYY. Returns the exit code; failures throw EngineError.
int reportCommand(const QStringList &args, QTextStream &out);

}  // namespace orvelan
