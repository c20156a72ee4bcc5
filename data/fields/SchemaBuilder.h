#pragma once

#include <QStringList>

namespace orvelan {

class Database;

// Creates every table with its indexes and fixed rows, in one transaction. Refuses a database
// that already holds tables: existing data is never touched. On a server it also makes the
// change record and the two roles with their rights (ServerAudit.h); what could not be made is
// returned as warnings.
QStringList createAllTables(Database &db);
// The same inside a transaction the caller has begun and ends (a migration creating the tables
// and filling them in one go); no check of what the database holds.
QStringList createAllTablesInTransaction(Database &db);

}  // namespace orvelan
