#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace orvelan {

struct TableRows {
    QString table;
    qint64 rows = -1;  // -1: the table could not be read
};

// What a look at one database file found. Problems are told in plain words.
struct DatabaseCheck {
    qint64 bytes = 0;
    std::vector<TableRows> tables;   // every table of the file, by name
    QStringList damage;              // the integrity check's findings, unreadable tables
    QStringList missing;             // tables and fields of the department database that are not there
    bool ok() const { return damage.isEmpty() && missing.isEmpty(); }
};

// Runs the integrity check, counts each table's rows and looks for every table and field of the
// department database. Changes no data; a file that is no database is damage, not an error.
DatabaseCheck checkDatabaseFile(const QString &path, const std::atomic<bool> *stop = nullptr);

// The part of a check either storage shares: the rows of each of the stored tables `names`
// (counted by `countRows`), and every table and field of the department database that is not
// there (a stored table's fields read by `fieldsOf`); a table that cannot be read is damage.
// Returns false, with `noTable` as the one finding, when none of the department's tables is there.
bool checkTablesAndFields(DatabaseCheck &check, const QStringList &names,
                          const std::function<qint64(const QString &)> &countRows,
                          const std::function<QStringList(const QString &)> &fieldsOf, const QString &noTable);

// Copies a database that may be in use through SQLite's online backup API: one read transaction
// gives a consistent copy while others go on writing. The copy is made beside `target` under a
// temporary name, left as one self-contained file (no write-ahead log), checked, synced to disk
// and only then renamed to `target`. A copy that fails its integrity check is removed and the
// failure thrown. Setting `*stop` abandons the copy.
DatabaseCheck backupDatabase(const QString &source, const QString &target, const std::atomic<bool> *stop = nullptr);

// `backups/` in the folder of the database file.
QString backupFolder(const QString &databaseFile);

struct DailyBackup {
    QString file;           // empty when today's backup was already there
    QStringList removed;    // older backups dropped by rotation
};

// The backup made at the program's start: when none was made on the day of `now`, a dated copy
// in the backup folder, then the rotation of the older ones.
DailyBackup makeDailyBackup(const QString &databaseFile, const QDateTime &now, const std::atomic<bool> *stop = nullptr);

struct RestoreResult {
    QString keptCopy;  // where the database that was replaced now is (empty if there was none)
    DatabaseCheck check;
};

// Puts the database in `from` in place of `databaseFile`. Refuses, naming the processes, while any
// connection has the database open (each holds its DatabaseUseLock), or when `from` is not an intact database with every table and
// field of the department. Keeps the current database in the backup folder first. The new file is
// prepared beside the old one and renamed over it, so an interruption at any point leaves either
// the old database or the new one, whole.
RestoreResult restoreDatabase(const QString &from, const QString &databaseFile, const QDateTime &now);

// Sum of the check's findings in plain words, one per line, or "" when all is well.
QString describeProblems(const DatabaseCheck &check);

}  // namespace orvelan
