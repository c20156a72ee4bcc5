#pragma once

namespace orvelan {

class Database;

// Creates every table with its indexes and fixed rows, in one transaction. Refuses a database
// that already holds tables: existing data is never touched.
void createAllTables(Database &db);
// The same inside a transaction the caller has begun and ends (a migration creating the tables
// and filling them in one go); no check of what the database holds.
void createAllTablesInTransaction(Database &db);

}  // namespace orvelan
