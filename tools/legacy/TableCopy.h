#pragma once

#include "Schema.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace orvelan {

class Database;
class TableProgress;

// Copying a table's rows between two databases of either storage, keys and counters kept: the
// moving of a department (`migrate`) and the import onto a server use it.

// Rows read and written at a time: no table is ever held whole in memory.
constexpr int kCopyBatch = 500;

// Reads a table in key order, a batch at a time, handing each row (key first, then the fields'
// values by kind) to `row`.
void readTable(Database &db, const TableDef &t, const std::function<void(qint64, const std::vector<QVariant> &)> &row);

// The first column of the first row of a statement (0 when none).
qint64 scalarInt(Database &db, const QString &sql, const QVariantList &params = {});

qint64 rowCount(Database &db, const TableDef &t);

// Appends every row of `t` in `from` to the same table of `to`, each under its key, and moves
// `to`'s counter past the highest key and past both counters.
void copyTable(Database &from, Database &to, const TableDef &t, TableProgress &progress);

}  // namespace orvelan
