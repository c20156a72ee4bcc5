#pragma once

struct sqlite3;

namespace orvelan {

// The version of the stored form of the database (tables, indexes and how they are declared),
// kept in the file as PRAGMA user_version. Every later change of the stored form raises it and
// adds its step to upgradeSchema.
//   0: files made before versions were kept; the forms' index "OTR2.ot" was declared with the
//      program's own collation RU, so stock SQLite could neither check it nor write to OTR2.
//   1: nothing stored needs a collation or function that only this program registers.
constexpr int kSchemaVersion = 1;

// The version stored in the file of a connection.
int storedSchemaVersion(sqlite3 *db);

// Throws EngineError, in plain words, when the file was made by a newer program.
void refuseNewerSchema(sqlite3 *db);

enum class SchemaUpgrade {
    Current,   // nothing to do (up to date, newer, or no tables yet)
    Upgraded,  // brought up to date, in one transaction
    LeftAsIs,  // older, but this connection cannot write now: opened read-only, or another
               // connection is writing; the program still works with it and upgrades next time
};

// Brings an older file up to date, all steps in one transaction, nothing else changed. The
// connection must have the collation RU registered (the old index is dropped through it).
SchemaUpgrade upgradeSchema(sqlite3 *db);

// Stamps a file whose tables were just created in the current form (inside their transaction).
void stampSchemaVersion(sqlite3 *db);

}  // namespace orvelan
