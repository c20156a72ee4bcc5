#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace orvelan {

// Marks a database file as in use. Every connection the engine opens holds it shared for as long
// as the file is open (the program, each command of the database tool); a restore, which
// replaces the file, and an import, which replaces its tables, take it exclusively, so neither
// starts while anyone works on the file and nobody opens it while they work. The lock lives on a
// file beside the database (`<database>.lock`) and is released by the operating system when its
// holder ends, even by a crash, so it is never left stale.
class DatabaseUseLock {
public:
    enum Mode { Shared, Exclusive };

    // Takes the lock without waiting; null when another holder stands in the way. Throws
    // EngineError when the lock file cannot be made (a folder without write access).
    static std::unique_ptr<DatabaseUseLock> tryLock(const QString &databaseFile, Mode mode);
    // The shared lock of a connection. A process holding the exclusive lock itself (an import
    // writing its tables) shares that one. Where the lock file can neither be made nor opened (a
    // read-only folder, where nobody can replace the file either) the connection goes without.
    // Throws EngineError, naming who holds it, while the file is being replaced.
    static std::unique_ptr<DatabaseUseLock> forConnection(const QString &databaseFile);
    static QString lockFile(const QString &databaseFile);
    // The processes holding the lock of a database, as far as the system tells (Linux: /proc/locks).
    static QList<qint64> holderPids(const QString &databaseFile);
    // The same in words: "процесс 1234 (orvelan-db), процесс 99 (orvelan)"; "" when unknown.
    static QString describeHolders(const QString &databaseFile);

    ~DatabaseUseLock();
    DatabaseUseLock(const DatabaseUseLock &) = delete;
    DatabaseUseLock &operator=(const DatabaseUseLock &) = delete;

private:
    DatabaseUseLock(qintptr handle, const QString &exclusiveOf) : m_handle(handle), m_exclusiveOf(exclusiveOf) {}
    qintptr m_handle;       // -1: no lock of its own (sharing the process's exclusive one, or none)
    QString m_exclusiveOf;  // the lock file, while this one holds it exclusively
};

}  // namespace orvelan
