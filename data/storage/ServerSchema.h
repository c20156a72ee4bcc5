#pragma once

#include <QStringList>

namespace orvelan {

struct FieldDef;
struct TableDef;

// The department's tables on a PostgreSQL server, kept to the behaviour of the SQLite file:
//  - every table has the key column `rowid` the engine reads pages by: the auto-increment field
//    itself where the table has one (an identity, so keys are never reused), else an identity of
//    its own;
//  - a key written with the row rather than drawn from the identity moves the identity past it,
//    as SQLite's counter moves (a row trigger per table, on insert and on a change of the key);
//  - text is stored without trailing blanks and blank text as null (a trigger per table), so
//    comparisons ignore trailing blanks as SQLite's RTRIM does;
//  - the collation `ru` (ICU) sorts as the engine's Russian order, and `orvelan_fold` folds
//    letter case and Ё for the case-folding LIKE, with an index serving a surname's prefix.

// Collation and functions every table relies on; run once, before the tables.
QStringList serverPreamble();
// Column type of a field on the server; the engine reads kinds back from these.
QString serverTypeFor(const FieldDef &field);
// Statements creating one table with its key, trigger, indexes and fixed rows.
QStringList serverCreateStatements(const TableDef &table);

}  // namespace orvelan
