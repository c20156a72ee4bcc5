#pragma once

#include <QStringList>

class QTextStream;

namespace orvelan {

// orvelan-db audit [TABLE] [--row KEY] [--since DATE]: the server's change record as a table
// (when, who, the table as the program names it, the row's key, the action, each field's value
// before and after), oldest first. TABLE as `OTR3.db` or `OTR3`. A file keeps no record: the
// command says so. Returns the exit code; failures throw EngineError.
int auditCommand(const QStringList &args, QTextStream &out);

}  // namespace orvelan
