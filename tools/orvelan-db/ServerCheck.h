#pragma once

#include "Backup.h"

namespace orvelan {

class Database;

// `orvelan-db check` on a server's database: the rows of each table, every table and field of the
// department database, and what the engine's statements need of the server besides (the
// collations of the Russian order and the folding search, the folding function, group_concat).
// The server keeps its own pages whole, so there is no integrity check of a file to run; a table
// that cannot be read is damage. `bytes` is the size the server gives for the database.
DatabaseCheck checkServerDatabase(Database &db);

}  // namespace orvelan
