#pragma once

#include <QStringList>

class QTextStream;

namespace orvelan {

// orvelan-db backup [FILE], restore FILE, check: on the database of the alias. Each prints its
// report to `out` and returns the exit code; failures throw EngineError.
int backupCommand(const QStringList &args, QTextStream &out);
int restoreCommand(const QStringList &args, QTextStream &out);
int checkCommand(const QStringList &args, QTextStream &out);

}  // namespace orvelan
