#pragma once

#include <QString>
#include <memory>

namespace orvelan {

// Marks a database file as in use. The program holds a shared lock for as long as it runs; a
// restore, which replaces the file, takes it exclusively, so neither starts while the other
// works. The lock lives on a file beside the database (`<database>.lock`) and is released by
// the operating system when its holder ends, even by a crash, so it is never left stale.
class DatabaseUseLock {
public:
    enum Mode { Shared, Exclusive };

    // Takes the lock without waiting; null when another holder stands in the way. Throws
    // EngineError when the lock file cannot be made (a folder without write access).
    static std::unique_ptr<DatabaseUseLock> tryLock(const QString &databaseFile, Mode mode);
    static QString lockFile(const QString &databaseFile);

    ~DatabaseUseLock();
    DatabaseUseLock(const DatabaseUseLock &) = delete;
    DatabaseUseLock &operator=(const DatabaseUseLock &) = delete;

private:
    explicit DatabaseUseLock(qintptr handle) : m_handle(handle) {}
    qintptr m_handle;
};

}  // namespace orvelan
