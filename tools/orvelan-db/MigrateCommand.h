#pragma once

#include <QStringList>
#include <QTextStream>

namespace orvelan {

// `orvelan-db migrate FROM TO`: copies a whole department database between a SQLite file and a
// PostgreSQL server (either way, FROM and TO each a file path or a postgresql:// URI) into a
// target holding none of the program's tables, in one transaction on the target, then checks
// that both sides hold the same rows. Progress goes to standard error, the report to `out`.
int migrateCommand(const QStringList &args, QTextStream &out);

}  // namespace orvelan
