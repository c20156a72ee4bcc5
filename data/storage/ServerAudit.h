#pragma once

#include <QStringList>

namespace orvelan {

class Database;
struct TableDef;

// The change record of a server's database: who added, changed or removed which row, and each
// field's value before and after. The server writes it itself, in a row trigger of every table,
// so no client can leave a change out; a user can read it, not write or alter it (the trigger's
// function runs with its owner's rights, users have no right to the table but SELECT).
// A file keeps no such record.
inline constexpr const char *kAuditTable = "orvelan_audit";

// The record's table and the trigger function writing it; run once, before the tables' triggers.
QStringList serverAuditStatements();
// The trigger recording the changes of one table.
QString serverAuditTrigger(const TableDef &table);

// The two group roles the administrator grants to people: the writer may read and change every
// table of the department, the reader may only read. Roles are the whole server's: made only
// where missing, so a second database on the same server takes the same ones.
inline constexpr const char *kWriterRole = "orvelan_writer";
inline constexpr const char *kReaderRole = "orvelan_reader";

// Makes the roles where missing and grants them the department's tables and their keys'
// sequences, in the caller's transaction. A user who may not make roles gets a warning for
// each missing one and no grants to it (the database is made all the same); the warnings are
// returned for the caller to show.
QStringList grantServerRoles(Database &db);

}  // namespace orvelan
